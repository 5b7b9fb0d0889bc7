// Registry passwords inside a previous configuration text: masked in place, the rest untouched.
#include <gtest/gtest.h>

#include <string>

#include "cmd/service/service.hpp"

namespace {

using vokt::cmd::service::maskPasswordsInText;

TEST(ServiceMaskPasswords, OnlyTheTextValueOfAPasswordKeyChanges) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"password":"hunter2"})", R"({"password":"******"})"},
      // Escaped quotes inside the secret do not end it early.
      {R"({"PassWord" :	"a\"b\\" , "x":1})", R"({"PassWord" :	"******" , "x":1})"},
      {R"({"password":""})", R"({"password":""})"},
      // A value that merely reads "password", a key that only contains the word, a number.
      {R"({"note":"password","passwords":"x","password":12})",
       R"({"note":"password","passwords":"x","password":12})"},
      {"[{\"image\":{\"password\":\"p1\"}},{\"password\":\n\"p2\"}]",
       "[{\"image\":{\"password\":\"******\"}},{\"password\":\n\"******\"}]"},
      // A secret that never closes hides the rest; a stray quote elsewhere hides nothing.
      {R"({"password":"abc)", R"({"password":******)"},
      {R"(say "hi)", R"(say "hi)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskPasswordsInText(c.in), c.out) << c.in;
  }
}

}  // namespace
