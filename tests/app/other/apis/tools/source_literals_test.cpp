// Stored texts as string-literal bodies: nothing in them may end the literal
// or the comment, script or attribute around it.
#include "app/other/apis/tools/source_literals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::other::apis::tools::CppStringBody;
using app::other::apis::tools::JsStringBody;

struct Case {
  std::string text, cpp, js;
};

TEST(SourceLiterals, EscapeWhatWouldEndTheLiteral) {
  const std::vector<Case> cases = {
      {"plain 用户", "plain 用户", "plain 用户"},
      {R"(say "hi")", R"(say \"hi\")", R"(say \x22hi\x22)"},
      {"it's `x`", "it's `x`", R"(it\x27s \x60x\x60)"},
      {R"(a\b)", R"(a\\b)", R"(a\\b)"},
      {"two\nlines\r\tend", R"(two\nlines\r\tend)", R"(two\nlines\r\tend)"},
      {"*/ closes", "*/ closes", "*/ closes"},
      {"</script><b>&amp;", "</script><b>&amp;", R"(\x3C/script\x3E\x3Cb\x3E\x26amp;)"},
      {"${x}", "${x}", R"(\x24{x})"},
      // Control bytes: octal in C++, so that a digit after one stays a digit.
      {std::string("\x01") + "7\x7f", R"(\0017\177)", R"(\x017\x7F)"},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       R"(a\u2028b\u2029)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CppStringBody(c.text), c.cpp) << c.text;
    EXPECT_EQ(JsStringBody(c.text), c.js) << c.text;
  }
}

}  // namespace
