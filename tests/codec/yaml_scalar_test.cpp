/*
 * Pins how a string becomes one YAML scalar: plain where that reads back as the same text, quoted
 * where it would not, and base64 under the binary tag where the bytes are not UTF-8. Tables fix
 * the exact output; the scalars are then joined into one mapping with keys k0, k1 and so on, which
 * Python's yaml module loads as an independent reader. The last test goes the other way, from a
 * tag and a text back to bytes.
 */
#include "codec/yaml_scalar.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "codec/python_reader.hpp"

namespace {

using codec::yaml::QuoteScalar;

// The text may hold a NUL or bytes that are not UTF-8; an entry with a NUL inside needs an
// explicit length, or it would end there.
struct ScalarCase {
  std::string text;
  std::string yaml;
};

// Quoting also allows for readers of older schemas: YAML 1.1 takes 1:20 for a base 60 integer, 1 *
// 60 + 20 = 80. QuoteScalar does not preserve broken UTF-8: C0 AF comes out as two U+FFFD, one for
// each bad byte.
TEST(YamlQuoteScalar, PlainOrQuoted) {
  const ScalarCase cases[] = {
      // Plain: a reader gives back the same string.
      {"abc", "abc"},
      {"job-123", "job-123"},
      {"8Gi", "8Gi"},
      {"100m", "100m"},
      {"a b", "a b"},
      {"a:b", "a:b"},
      {"a#b", "a#b"},
      {"http://x.y/z?a=1&b=2", "http://x.y/z?a=1&b=2"},
      {"训练任务", "训练任务"},
      {"it's", "it's"},
      {"v1.28", "v1.28"},
      {"nulls", "nulls"},
      {"True1", "True1"},
      // Typed by some reader: quoted.
      {"", "\"\""},
      {"123", "\"123\""},
      {"-5", "\"-5\""},
      {"1.28", "\"1.28\""},
      {".5", "\".5\""},
      {"1e3", "\"1e3\""},
      {"1_000", "\"1_000\""},
      {"0x1F", "\"0x1F\""},
      {"0o17", "\"0o17\""},
      {"0b101", "\"0b101\""},
      {"1:20", "\"1:20\""},
      {"true", "\"true\""},
      {"False", "\"False\""},
      {"yes", "\"yes\""},
      {"off", "\"off\""},
      {"Y", "\"Y\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {".inf", "\".inf\""},
      {"-.Inf", "\"-.Inf\""},
      {".NaN", "\".NaN\""},
      {"<<", "\"<<\""},
      {"=", "\"=\""},
      {"2024-01-02", "\"2024-01-02\""},
      {"2024-01-02T03:04:05Z", "\"2024-01-02T03:04:05Z\""},
      // Syntax of the plain form: quoted.
      {" a", "\" a\""},
      {"a ", "\"a \""},
      {"a: b", "\"a: b\""},
      {"a:", "\"a:\""},
      {"a #b", "\"a #b\""},
      {"- a", "\"- a\""},
      {"-a", "\"-a\""},
      {"?x", "\"?x\""},
      {"[a]", "\"[a]\""},
      {"{a}", "\"{a}\""},
      {"#x", "\"#x\""},
      {"&a", "\"&a\""},
      {"*a", "\"*a\""},
      {"!a", "\"!a\""},
      {"|a", "\"|a\""},
      {">a", "\">a\""},
      {"'a'", "\"'a'\""},
      {"\"a\"", "\"\\\"a\\\"\""},
      {"%a", "\"%a\""},
      {"@a", "\"@a\""},
      {"`a", "\"`a\""},
      {"...", "\"...\""},
      // Escapes.
      {"a\nb", "\"a\\nb\""},
      {"a\tb", "\"a\\tb\""},
      {"a\rb", "\"a\\rb\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\x01", "\"\\x01\""},
      {"\x7f", "\"\\x7F\""},
      {"\x1b", "\"\\e\""},
      {"\\ \"x", "\\ \"x"},  // plain: neither is special inside a plain scalar
      {"\\\n\"", "\"\\\\\\n\\\"\""},
      {"\xC2\x85", "\"\\x85\""},
      {"a\xE2\x80\xA8", "\"a\\L\""},
      {"\xEF\xBB\xBFx", "\"\\uFEFFx\""},
      {"a\xFF", "\"a\xEF\xBF\xBD\""},                // not UTF-8
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong
  };
  for (const auto& c : cases) {
    // The text is shown as JSON with the replace handler, because dump throws by default on
    // strings that are not UTF-8, and the table holds some.
    EXPECT_EQ(QuoteScalar(c.text), c.yaml)
        << "text: "
        << nlohmann::json(c.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

// Whatever we write, an independent YAML reader reads back as the same string.
TEST(YamlQuoteScalar, PythonReadsTheSameStrings) {
  if (!codec_test::PythonAvailable()) GTEST_SKIP() << "no python3";
  std::vector<std::string> texts = {
      "",
      "abc",
      "123",
      "-1",
      "+1",
      "1.5",
      "1e5",
      "1E+5",
      "0x10",
      "0o7",
      "017",
      "0b11",
      "1_0",
      "1:30",
      "1:30.5",
      "true",
      "yes",
      "No",
      "ON",
      "null",
      "Null",
      "~",
      ".inf",
      "-.inf",
      ".nan",
      "<<",
      "=",
      "2001-12-14",
      "2001-12-14t21:59:43.10-05:00",
      "2001-1-1",
      " x",
      "x ",
      "a: b",
      "a:",
      "a #b",
      "a#b",
      "- x",
      "-x",
      "--- x",
      "---",
      "...",
      "? x",
      ": x",
      "x: ",
      "[x]",
      "{x: 1}",
      "x, y",
      "#",
      "&a",
      "*a",
      "!t",
      "|",
      ">",
      "'q'",
      "\"q\"",
      "%YAML",
      "@",
      "`",
      "a\nb",
      "\n",
      "a\tb",
      "\t",
      "a\r\nb",
      std::string("\0", 1),
      "\x01\x02\x1f",
      "\x7f",
      "\\",
      "\\n",
      "\xC2\x85",
      "\xE2\x80\xA8",
      "\xE2\x80\xA9",
      "\xEF\xBB\xBF",
      "\xC2\xA0x",
      "训练",
      "emoji \xF0\x9F\x98\x80",
      "a  b",
      "a ~",
      "8Gi",
      "100m",
      "v1.28.3",
      "1.2.3",
      "0.",
      ".",
      "-",
      "+",
      "_1",
      "1_",
      "0x",
      "Yes please",
      "y n",
      "NaN",
      "Infinity",
      "1e",
  };
  std::string doc;
  for (size_t i = 0; i < texts.size(); ++i) {
    doc += 'k';
    doc += std::to_string(i) + ": " + QuoteScalar(texts[i]) + "\n";
  }
  // json.dumps escapes non-ASCII characters, so the answer does not depend on the encoding of
  // Python's output. Python's yaml resolves plain words such as yes to booleans, which makes it a
  // strict judge of missing quotes.
  const auto out = codec_test::RunPython(
      "import sys, json, yaml\n"
      "d = yaml.safe_load(sys.stdin.buffer.read().decode('utf-8'))\n"
      "print(json.dumps([d['k%d' % i] for i in range(len(d))]))\n",
      doc);
  ASSERT_TRUE(out.has_value()) << doc;
  const auto got = nlohmann::json::parse(*out);
  ASSERT_EQ(got.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // A scalar that should have been quoted can come back as a number, boolean or null, on which
    // get would throw, so the type is asserted first.
    ASSERT_TRUE(got[i].is_string()) << "k" << i << ": " << QuoteScalar(texts[i]);
    EXPECT_EQ(got[i].get<std::string>(), texts[i]) << "k" << i << ": " << QuoteScalar(texts[i]);
  }
}

}  // namespace

namespace {

using codec::yaml::AppendBytesScalar;
using codec::yaml::ScalarBytes;

std::string BytesScalar(std::string_view bytes) {
  std::string out;
  AppendBytesScalar(out, bytes);
  return out;
}

// Bytes that are no UTF-8 go out in YAML's binary type and come back as they were, from our
// reading and from an independent reader; UTF-8 text is written as QuoteScalar writes it.
TEST(YamlBytesScalar, TextAsItIsOtherBytesInTheBinaryType) {
  // The base64 can be followed by hand: 61 FF, filled up with two zero bits, splits into 011000,
  // 011111 and 111100, which are Y, f and 8; one = completes the group of four.
  const ScalarCase cases[] = {
      {"abc", "abc"},
      {"", "\"\""},
      {"123", "\"123\""},
      {"训练", "训练"},
      {"a\nb", "\"a\\nb\""},
      {"\xb6\xd3\xc1\xd0", "!!binary ttPB0A=="},  // GBK
      {"a\xFF", "!!binary Yf8="},
      {"\xC0\xAF", "!!binary wK8="},              // overlong
      {"\xED\xA0\x80", "!!binary 7aCA"},          // a surrogate
      {"\xE8\xAE\xAD\xE7", "!!binary 6K6t5w=="},  // UTF-8 cut short
      {std::string("\xFF\0", 2), "!!binary /wA="},
  };
  std::string doc;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ScalarCase& c = cases[i];
    EXPECT_EQ(BytesScalar(c.text), c.yaml);
    // A result without the tag must match QuoteScalar. The prefix cannot come from a text, since a
    // text that starts with ! is quoted.
    if (!c.yaml.starts_with("!!")) {
      EXPECT_EQ(BytesScalar(c.text), QuoteScalar(c.text));
    }
    doc += "k" + std::to_string(i) + ": " + BytesScalar(c.text) + "\n";
  }

  // The skip leaves the test at once, so it stands after the table checks, which need no Python.
  if (!codec_test::PythonAvailable()) GTEST_SKIP() << "no python3";
  // Binary values load as bytes and the others as str; both are printed as hex, one line each, so
  // a NUL or broken UTF-8 gets through the output unchanged.
  const auto out = codec_test::RunPython(
      "import sys, yaml\n"
      "d = yaml.safe_load(sys.stdin.buffer)\n"
      "for i in range(len(d)):\n"
      "    v = d['k%d' % i]\n"
      "    print((v if isinstance(v, bytes) else v.encode('utf-8')).hex())\n",
      doc);
  ASSERT_TRUE(out.has_value()) << doc;
  std::string want;
  for (const ScalarCase& c : cases) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The bytes must be unsigned: a plain char may be negative from 0x80 up and would index
    // outside kHex. B6 gives b from the high half and 6 from the low.
    for (unsigned char b : c.text) want += {kHex[b >> 4], kHex[b & 15]};
    want += '\n';
  }
  EXPECT_EQ(*out, want);
}

// The first three tags get a text that is valid base64, so decoding under the wrong tag would
// show. In YAML, ? and ! are the tags of untagged plain and quoted scalars.
TEST(YamlBytesScalar, ScalarBytesDecodesOnlyTheBinaryType) {
  const std::string binary = "tag:yaml.org,2002:binary";
  EXPECT_EQ(ScalarBytes("?", "ttPB0A==").value(), "ttPB0A==");
  EXPECT_EQ(ScalarBytes("!", "ttPB0A==").value(), "ttPB0A==");
  EXPECT_EQ(ScalarBytes("tag:yaml.org,2002:str", "ttPB0A==").value(), "ttPB0A==");
  EXPECT_EQ(ScalarBytes(binary, "ttPB0A==").value(), "\xb6\xd3\xc1\xd0");
  // Laid out over lines, as a block scalar holds it.
  EXPECT_EQ(ScalarBytes(binary, "ttPB\n0A==\n").value(), "\xb6\xd3\xc1\xd0");
  EXPECT_EQ(ScalarBytes(binary, "").value(), "");
  // One = short of a full group, a character outside the alphabet, and data after the padding.
  // Only the start of the message is fixed.
  for (const char* bad : {"ttPB0A=", "tt*B0A==", "ttPB0A==ttPB"}) {
    auto r = ScalarBytes(binary, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message().rfind("illegal base64 data", 0), 0u) << r.error().message();
  }
}

}  // namespace
