// Case folding over the whole of Unicode, as text filters compare names.
#include <gtest/gtest.h>

#include <string>

#include "util/text.hpp"

namespace {

TEST(FoldCase, FoldsEveryScriptOneCodePointForOne) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"ABC xyz 09-_", "abc xyz 09-_"},
      {"CAFÉ-Ω", "café-ω"},
      {"ÀÖØÞ àöøþ ×÷", "àöøþ àöøþ ×÷"},  // the multiplication sign sits among capitals
      {"ĀāĂăĲĳ", "āāăăĳĳ"},              // alternating pairs
      {"ΟΔΟΣ οδος", "οδοσ οδοσ"},        // capital and final sigma fold alike
      {"µ", "μ"},                        // the micro sign folds to mu
      {"ſ", "s"},                        // long s
      {"\u212A \u212B", "k \u00E5"},     // Kelvin and Ångström signs
      {"ПРОКСИ Ёж", "прокси ёж"},
      {"ԱՐԵՎ", "արեվ"},
      {"ẞ ß", "ß ß"},        // simple folding keeps one letter
      {"İ ı", "İ ı"},        // dotted capital I has only a full or Turkic folding
      {"\u1F88", "\u1F80"},  // a Greek capital with iota subscript (S status)
      {"ＡＺ", "ａｚ"},      // full-width letters
      {"\U00010400\U00010427", "\U00010428\U0001044F"},  // four-byte letters (Deseret)
      {"\uAB70 \u13F8", "\u13A0 \u13F0"},      // Cherokee folds its lower case to upper case
      {"训练 123 🙂", "训练 123 🙂"},  // nothing to fold
      {"A\xff"
       "B\xe2\x82",
       "a\xff"
       "b\xe2\x82"},                     // bytes that are not UTF-8 stay
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // a real replacement character stays too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::FoldCase(c.in), c.want) << c.in;
    EXPECT_EQ(util::FoldCase(c.want), c.want) << "folding twice changes nothing: " << c.want;
  }
}

}  // namespace
