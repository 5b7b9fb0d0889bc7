// The quick reader of plain block YAML against the parser: whatever text it takes, it must give
// the very nodes the parser gives (types, tags, texts and lines); whatever it can't be sure of,
// it must leave to the parser.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/yaml.hpp"
#include "codec/yaml_document.hpp"

namespace {

using codec::yaml::tree::DumpNodes;

void ExpectSameAsParser(const std::string& text) {
  auto parser = DumpNodes(text, false);
  auto quick = DumpNodes(text, true);
  ASSERT_TRUE(quick) << "the quick reader left it to the parser:\n" << text;
  ASSERT_TRUE(parser) << parser.error().message() << "\n" << text;
  EXPECT_EQ(*quick, *parser) << text;
}

TEST(YamlQuickRead, TakesThePlainBlockFormAndGivesTheParsersNodes) {
  const std::vector<std::string> texts = {
      // A job file as users write them.
      "name: train\njobFramework: pytorch\npriority: normal\njobSpec:\n  command: python train.py "
      "--lr 0.01\n  image: registry.example/train:1.0\n  replicas: 2\n  envs:\n    - name: EPOCHS\n"
      "      value: \"10\"\n  resources:\n    - name: gpu\n      quantity: 8\nlabels:\n  - key: "
      "team\n    value: vision\n",
      // Comments, blank lines, trailing blanks, no final line break.
      "# a job\n\na: 1   # one\n  # indented comment\nb:    'x #y'  \n\n\nc: \"q\" # c",
      // Sequences at their key's indentation, and mappings in sequences.
      "list:\n- a\n- b: 1\n  c:\n  - x\n  - -1\nnext: ~\n",
      "- a\n-\n-   k: v\n    w: null\n- # just a comment\n  m: 3\n",
      // Nulls of every spelling, empty values, values on the next line.
      "a:\nb: ~\nc: Null\nd: ''\ne: \"\"\nf:\n  g\n",
      // Indicators inside plain scalars; a dash before a character.
      "url: http://h:8080/p?q=1&r=[2]\nneg: -3\ndash: -x\nbang: a!b*c&d\nhash: a#b\n",
      // Keys the parser types as text, and a deep nest.
      "x.y: 1\nk-1/z: 2\n_u: 3\na:\n b:\n  c:\n   d:\n    e: deep\n",
      // Top-level scalars, an indented root, and nothing at all.
      "just text\n",
      "'quoted'\n",
      "  a: 1\n  b: 2\n",
      "",
      "# only a comment\n\n",
  };
  for (const std::string& t : texts) ExpectSameAsParser(t);
}

TEST(YamlQuickRead, LeavesEverythingElseToTheParser) {
  const std::vector<std::string> texts = {
      "a: 1\na: 2\n",      // a repeat: the parser says where
      "a:\tb\n",           // a tab
      "a: 1\r\n",          // CRLF
      "a: caf\xc3\xa9\n",  // not ASCII
      "a: [1, 2]\n",
      "a: {b: 1}\n",  // flow collections
      "a: &x 1\nb: *x\n",
      "a: !!str 1\n",  // anchors, aliases, tags
      "a: |\n  text\n",
      "a: >\n  text\n",   // block scalars
      "a: one\n  two\n",  // a plain scalar over two lines
      "a: \"x\\ty\"\n",
      "a: 'it''s'\n",  // escapes
      "a: \"open\n",
      "a: 'x' y\n",  // quotes left open, text after them
      "a: b: c\n",
      "a: b:\n",              // a value that looks like a mapping
      "a:\n  b: 1\n c: 2\n",  // an indentation between two levels
      "- a\nb: 1\n",
      "a: 1\n- b\n",  // a sequence beside a mapping
      "--- \na: 1\n",
      "a: 1\n...\n",  // document markers
      "1: a\n",
      "true: a\n",
      "'k': v\n",
      "a b: c\n",  // keys not plainly texts
      "a: - b\n",
      "a: @x\n",
      "a: `x`\n",
      "a: %x\n",  // indicators that begin a scalar
      "- - a\n",  // a sequence straight in a sequence
  };
  for (const std::string& t : texts) {
    EXPECT_FALSE(DumpNodes(t, true)) << t;
  }
  // What the parser makes of them stays what the readers report.
  codec::Value v;
  const auto repeat = codec::yaml::DecodeValue("a: 1\na: 2\n");
  ASSERT_FALSE(repeat);
  EXPECT_EQ(repeat.error().message(), "yaml: line 2: mapping key \"a\" already defined at line 1");
}

// Documents built from pieces near the edge of the form, then damaged a little: wherever the quick
// reader takes one, the parser must read the same nodes from it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Document() {
    std::string out;
    Block(out, Pick(3), 0);
    if (Chance(4)) out.pop_back();  // no final line break
    if (Chance(2)) Damage(out);
    return out;
  }

 private:
  size_t Pick(size_t n) { return rng_() % n; }
  bool Chance(int in) { return Pick(static_cast<size_t>(in)) == 0; }

  template <size_t N>
  const char* From(const char* const (&pool)[N]) {
    return pool[Pick(N)];
  }

  std::string Scalar() {
    static const char* const kScalars[] = {"v",
                                           "a b",
                                           "x #c",
                                           "'s q'",
                                           "\"d q\"",
                                           "~",
                                           "",
                                           "-1",
                                           "3.5",
                                           "true",
                                           "http://h:1/p",
                                           "a:b",
                                           "[x]",
                                           "a,b",
                                           "'it''s'",
                                           "\"e\\n\"",
                                           "&a x",
                                           "*a",
                                           "!t x",
                                           "|",
                                           "x: y",
                                           "- z",
                                           "a  b  ",
                                           "#",
                                           "null",
                                           "'#'",
                                           "\"a\" b",
                                           "-",
                                           "?x",
                                           ":x",
                                           "a#b",
                                           "'",
                                           "0x10",
                                           "x:",
                                           ">",
                                           "@",
                                           "%",
                                           "{}",
                                           "[]",
                                           "'a' #c"};
    return From(kScalars);
  }

  std::string Key() {
    static const char* const kKeys[] = {"name", "a",   "b_c",   "x.y", "k-1", "p/q",  "image",
                                        "null", "1",   "'k'",   "a b", "<<",  "True", "-k",
                                        "?k",   "a#b", "\"k\"", "_",   "name"};
    return From(kKeys);
  }

  void Filler(std::string& out) {
    if (Chance(8)) out += "\n";
    if (Chance(8)) out += std::string(Pick(4), ' ') + "# note\n";
  }

  void Block(std::string& out, size_t kind, int indent) {
    const std::string pad(static_cast<size_t>(indent), ' ');
    const size_t entries = 1 + Pick(4);
    for (size_t i = 0; i < entries; ++i) {
      Filler(out);
      const bool nest = indent < 12 && Chance(3);
      const int step = 1 + static_cast<int>(Pick(3));
      if (kind == 0) {  // mapping
        out += pad + Key() + ":";
        if (nest) {
          out += Chance(4) ? "  # c\n" : "\n";
          const size_t inner = Pick(2);
          // A sequence may also stand at its key's indentation.
          Block(out, inner, inner == 1 && Chance(2) ? indent : indent + step);
        } else {
          out += " " + Scalar() + (Chance(5) ? "  " : "") + "\n";
        }
      } else if (kind == 1) {  // sequence
        out += pad + "-";
        if (nest && Chance(2)) {
          out += "\n";
          Block(out, Pick(2), indent + step);
        } else if (nest) {
          // A mapping that starts on the dash's line.
          std::string inner;
          Block(inner, 0, indent + 2);
          out += " " + inner.substr(static_cast<size_t>(indent) + 2);
        } else {
          out += " " + Scalar() + "\n";
        }
      } else {
        out += pad + Scalar() + "\n";
        return;
      }
    }
  }

  void Damage(std::string& out) {
    static const char kBits[] = " :-#'\"\n\t{}[]&*!|>%@`?,x\\";
    const size_t times = 1 + Pick(2);
    for (size_t i = 0; i < times && !out.empty(); ++i) {
      const size_t at = Pick(out.size());
      const char c = kBits[Pick(sizeof kBits - 1)];
      switch (Pick(3)) {
        case 0: out.insert(at, 1, c); break;
        case 1: out.erase(at, 1); break;
        default: out[at] = c; break;
      }
    }
  }

  std::mt19937 rng_;
};

TEST(YamlQuickRead, AnyTextItTakesReadsAsTheParserReadsIt) {
  Generator gen(20261217);
  int taken = 0;
  constexpr int kDocuments = 20000;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string text = gen.Document();
    auto quick = DumpNodes(text, true);
    if (!quick) continue;
    ++taken;
    auto parser = DumpNodes(text, false);
    ASSERT_TRUE(parser) << "the quick reader took what the parser refuses ("
                        << parser.error().message() << "):\n"
                        << text;
    ASSERT_EQ(*quick, *parser) << text;
  }
  // The pieces are chosen so that a good share of the documents is in the quick form.
  EXPECT_GT(taken, kDocuments / 10);
}

}  // namespace
