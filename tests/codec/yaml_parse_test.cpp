// The parser's refusals: each names the line of its fault; the bounds that keep its cost linear;
// and one check of the characters, whatever the text's encoding.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codec/yaml_document.hpp"

namespace yaml_parse_test {
namespace {

using codec::yaml::tree::Document;
using codec::yaml::tree::Parse;

// The parser's message for a text, empty when it reads the text.
std::string Refusal(std::string_view text) {
  Document doc;
  auto st = Parse(text, doc);
  return st ? std::string() : st.error().message();
}

TEST(YamlParseLines, EachRefusalNamesTheLineOfItsFault) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      // A tab where indentation belongs: the tab's line, not that of the scalar before it.
      {"name: j\njobSpec:\n  command: python a.py\n\timage: x\n",
       "yaml: line 4: found a tab character that violates indentation"},
      {"command: |\n  line one\n\tline two\n",
       "yaml: line 3: found a tab character where an indentation space is expected"},
      // A bad escape in a quoted scalar of several lines: the escape's line.
      {"command: \"first\n  second \\q\"\n", "yaml: line 2: found unknown escape character"},
      {"command: \"first\n  \\xZZ\"\n", "yaml: line 2: did not find expected hexdecimal number"},
      // A flow collection left open: the line of what it holds last, where its ',' or closing
      // bracket was wanted (or its own, when it holds nothing).
      {"[unclosed\n", "yaml: line 1: did not find expected ',' or ']'"},
      {"name: j\ncommand: [python, a.py\nimage: x\nqueue: q\n",
       "yaml: line 2: did not find expected ',' or ']'"},
      {"envs: {name: E\nimage: x\n", "yaml: line 1: did not find expected ',' or '}'"},
      {"command: [\n  \"a\"\n  \"b\",\n]\n", "yaml: line 2: did not find expected ',' or ']'"},
      {"l: [[a], [b]\nm: 1\n", "yaml: line 1: did not find expected ',' or ']'"},
      {"l: [\n\n\n", "yaml: line 1: did not find expected node content"},
      // At the end of a text without a final line break: its last line.
      {"[0", "yaml: line 1: did not find expected ',' or ']'"},
      {"a: 1\n%YAML 1.1", "yaml: line 2: did not find expected <document start>"},
      {"a: 'open", "yaml: line 1: found unexpected end of stream"},
      {"-\nt", "yaml: line 2: could not find expected ':'"},
      // Named right before: a token left unfinished is named by the line it begins on.
      {"region: x\nsecretkey: \"SK\nregion: y\n", "yaml: line 2: found unexpected end of stream"},
      {"-\nt\n", "yaml: line 2: could not find expected ':'"},
      {"a: \"x\n---\ny\"\n", "yaml: line 1: found unexpected document indicator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Refusal(c.text), c.message);
  }
}

// A flow collection left open is named by its last entry also when that entry is a key without a
// value (whose null the parser puts where the next token stands, lines later), and not by what
// follows it, up to the end of the text.
TEST(YamlParseLines, AnOpenFlowCollectionIsNamedByItsLastEntry) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"name: {m1,\n  m2\n\n\n", "yaml: line 2: did not find expected ',' or '}'"},
      {"name: {m1\njobSpec:\n  image: i\n", "yaml: line 1: did not find expected ',' or '}'"},
      {"{a, b\n\n# note\n", "yaml: line 1: did not find expected ',' or '}'"},
      {"{a: 1,\n b: 2,\n c\n\n\n", "yaml: line 3: did not find expected ',' or '}'"},
      {"l: [x, {a\n\n\n", "yaml: line 1: did not find expected ',' or '}'"},
      {"l: [x,\n  {a: 1}\n\n\n", "yaml: line 2: did not find expected ',' or ']'"},
      {"{a\n---\nb: 1\n", "yaml: line 1: did not find expected ',' or '}'"},
      // Entries with values, as they were named before.
      {"envs: {name: E\nimage: x\n", "yaml: line 1: did not find expected ',' or '}'"},
      {"m: {a: 1,\n  b: 2\n\n", "yaml: line 2: did not find expected ',' or '}'"},
      {"l: [a,\n  b\n\n\n", "yaml: line 2: did not find expected ',' or ']'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Refusal(c.text), c.message);
  }
}

// Every one-byte edit that puts a tab where indentation belongs (in place of an indenting blank,
// or first on a line) and is refused is named by the edited line.
TEST(YamlParseLines, TabsInIndentationAreNamedByTheirLine) {
  const std::string docs[] = {
      // A job file.
      "name: seed\njobFramework: pytorch\npriority: normal\njobSpec:\n"
      "  command: python train.py --lr 0.01\n  image: registry.example/train:1.0\n"
      "  replicas: 2\n  envs:\n    - name: EPOCHS\n      value: \"10\"\n"
      "  resources:\n    - name: gpu\n      quantity: 8\nlabels:\n  - key: team\n"
      "    value: vision\ndatasources:\n  - type: hostpath\n    name: ds\n"
      "    options: {path: /host, tzqPath: /t}\n",
      // A profile.
      "region: cn-bj\ncredentials:\n    accesskey: AK\n    secretkey: SK\n"
      "endpoint: https://api.example\ndefaultpool: p1\ndefaultqueue: q1\nvoktusername: u\n",
      // A service document with a block scalar and a long plain scalar.
      "name: svc\ncontainers:\n  - image: nginx\n    command: |\n      run one\n      run two\n"
      "    args:\n      - --port\n      - \"8080\"\n    description: a plain text\n"
      "      that goes on\n",
  };
  int refused = 0;
  for (const std::string& doc : docs) {
    size_t start = 0;
    for (int line = 1; start < doc.size(); ++line) {
      const size_t end = doc.find('\n', start);
      std::vector<std::string> edits = {doc.substr(0, start) + "\t" + doc.substr(start)};
      for (size_t i = start; i < end && doc[i] == ' '; ++i) {
        std::string edit = doc;
        edit[i] = '\t';
        edits.push_back(std::move(edit));
      }
      for (const std::string& edit : edits) {
        const std::string message = Refusal(edit);
        if (message.empty()) continue;
        ++refused;
        EXPECT_TRUE(message.starts_with("yaml: line " + std::to_string(line) + ": "))
            << message << "\n"
            << edit;
      }
      start = end + 1;
    }
  }
  EXPECT_GT(refused, 0);
}

// A document may have a few directives, and flow collections nest a few levels: beyond either
// bound the parser refuses the text (at the line that passes it) before its cost grows beyond
// linear.
TEST(YamlParseBounds, DirectivesAndFlowNestingAreBounded) {
  auto directives = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "%TAG !t" + std::to_string(i) + "! tag:example.com,2026:\n";
    return s;
  };
  const std::string many = "yaml: line 65: more than 64 directives for one document";
  const std::string deep = "flow collections nested deeper than 32 levels";
  struct Case {
    std::string text;
    std::string message;  // empty: read
  };
  const Case cases[] = {
      {directives(64) + "--- !t63!x a\n", ""},
      {directives(65) + "--- a\n", many},
      {"\xEF\xBB\xBF" + directives(65) + "--- a\n", many},
      // Comments and blank lines between them leave them one run; the count starts again with
      // each document.
      {"%YAML 1.1\n# tags\n\n" + directives(64) + "--- a\n",
       "yaml: line 67: more than 64 directives for one document"},
      {directives(40) + "--- a\n...\n" + directives(40) + "--- b\n", ""},
      // A further document is not read, but its directives are bounded all the same.
      {"a: 1\n...\n" + directives(65) + "--- b\n",
       "yaml: line 67: more than 64 directives for one document"},
      // Lines of a block scalar that start with '%' are no directives.
      {"a: |\n" +
           [] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "  %TAG !t! x\n";
             return s;
           }(),
       ""},
      {"l: " + std::string(32, '[') + std::string(32, ']') + "\n", ""},
      {"l: " + std::string(33, '[') + std::string(33, ']') + "\n", "yaml: line 1: " + deep},
      {"l: " + std::string(16, '[') + std::string(17, '{') + "\n", "yaml: line 1: " + deep},
      {"a: 1\nl:\n" +
           [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "  [x,\n";
             return s;
           }(),
       "yaml: line 35: " + deep},
      // Block collections are not bound so: they cost nothing per item for their depth.
      {[] {
         std::string s;
         for (int i = 0; i < 500; ++i) s += "- ";
         return s + "x\n";
       }(),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    EXPECT_EQ(Refusal(c.text), c.message);
  }
}

std::string Utf16(std::u16string_view text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out.push_back(little ? lo : hi);
    out.push_back(little ? hi : lo);
  }
  return out;
}

// UTF-16 is read as the UTF-8 it stands for: the same characters are refused, with the same
// line, wherever they stand; the messages of what is no UTF-16 are the reader's own.
TEST(YamlParseCharacters, Utf16IsCheckedAsUtf8Is) {
  const std::u16string filler(40 << 10, u'y');
  struct Case {
    std::u16string text;
    std::string message;
  };
  const Case cases[] = {
      {u"region: cn-bj\ndefaultpool: p1\n", ""},
      {u"a: \u00e9\u4e2d\U0001F600\n", ""},
      // A lone surrogate, in the first document and 40 KiB into a second one.
      {u"a: 1\nb: x\xDC00\n", "yaml: line 2: unexpected low surrogate area"},
      {u"a: 1\n---\nb: " + filler + u"\nc: x\xDC00\n",
       "yaml: line 4: unexpected low surrogate area"},
      {u"a: 1\n---\nb: " + filler + u"\nc: x\xD800y\n",
       "yaml: line 4: expected low surrogate area"},
      {u"a: 1\n---\nb: " + filler + u"\nc: x\xD800",
       "yaml: line 4: incomplete UTF-16 surrogate pair"},
      // Control characters; every line break counts, CR LF once.
      {u"a: 1\r\nb: \x01\n", "yaml: line 2: control characters are not allowed"},
      {u"a: 1\x85"
       u"b: 2\u2028c: 3\rd: \x7F\n",
       "yaml: line 4: control characters are not allowed"},
      {u"a: 1\n---\nb: " + filler + u"\r\nc: \xFFFE\n",
       "yaml: line 4: control characters are not allowed"},
  };
  for (const bool little : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(little ? "LE " : "BE ") + c.message);
      EXPECT_EQ(Refusal(Utf16(c.text, little)), c.message);
    }
    // An odd byte at the end.
    EXPECT_EQ(Refusal(Utf16(u"a: 1\nb: 2\n", little) + "x"),
              "yaml: line 3: incomplete UTF-16 character");
  }
  // The same lone surrogate in UTF-8 (as its three bytes) is refused in a later document too.
  EXPECT_EQ(Refusal("a: 1\n---\nb: " + std::string(40 << 10, 'y') + "\nc: x\xED\xB0\x80\n"),
            "yaml: line 4: invalid Unicode character");
  // What UTF-16 holds reaches the nodes as UTF-8.
  Document doc;
  ASSERT_TRUE(Parse(Utf16(u"a: \u00e9\U0001F600\n", true), doc));
  ASSERT_EQ(doc.root->items().size(), 2u);
  EXPECT_EQ(doc.root->items()[1]->text(), "\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace yaml_parse_test

namespace yaml_parse_test {
namespace {

using codec::yaml::tree::DocNode;

// The items of every collection under `n` (an anchored node counted once a place).
size_t ItemsUnder(const DocNode& n) {
  size_t count = n.items().size();
  for (const DocNode* e : n.items()) count += ItemsUnder(*e);
  return count;
}

// "l:\n- [a,a,...]\n..." of lists of the given numbers of items.
std::string Lists(const std::vector<size_t>& sizes) {
  std::string s = "l:\n";
  for (size_t n : sizes) {
    s += "- [a";
    for (size_t i = 1; i < n; ++i) s += ",a";
    s += "]\n";
  }
  return s;
}

// The document keeps the items of its collections in about the memory they take, whether they
// are few or many in a collection: lists of 65,537 items (just over a mapped block's first unit)
// cost what lists of 1,000 do, and one of 1.2 million costs no more than its huge pages.
TEST(YamlParseMemory, ItemsCostTheSameInLargeCollectionsAsInSmallOnes) {
  const std::vector<size_t> shapes[] = {
      std::vector<size_t>(66, 1000), {65537, 65537, 65537, 65537}, {1200000}, {10, 65537, 10}};
  for (const auto& sizes : shapes) {
    SCOPED_TRACE(sizes.front());
    Document doc;
    ASSERT_TRUE(Parse(Lists(sizes), doc));
    size_t bytes = doc.items.bytes();
    for (const auto& block : doc.gathered) bytes += block.bytes();
    const size_t items = ItemsUnder(*doc.root) * sizeof(DocNode);
    EXPECT_LE(bytes, items + items / 8) << items;
  }
}

}  // namespace
}  // namespace yaml_parse_test
