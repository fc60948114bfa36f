/*
 * Checks that markup characters become character references and that a NUL is kept or replaced by
 * U+FFFD as the caller asks.
 */
#include "platform/html/escape.h"

#include <gtest/gtest.h>

namespace {

using platform::html::Escape;

TEST(HtmlEscape, MarkupCharactersAndNulByCaller) {
  using namespace std::string_literals;
  struct Case {
    std::string in, plain, templated;
  };
  // Escaping is not idempotent: an ampersand that already begins a reference is escaped again.
  const Case cases[] = {
      {"", "", ""},
      {"plain text é", "plain text é", "plain text é"},
      {R"(<a href="x?a=1&b='2'">)", "&lt;a href=&#34;x?a=1&amp;b=&#39;2&#39;&#34;&gt;",
       "&lt;a href=&#34;x?a=1&amp;b=&#39;2&#39;&#34;&gt;"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      // A redirect's location keeps a NUL; a template writes what a reader would show.
      {"a\0b"s, "a\0b"s, "a\uFFFDb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escape(c.in), c.plain) << c.in;
    EXPECT_EQ(Escape(c.in, {.nul_as_replacement = true}), c.templated) << c.in;
  }
}

}  // namespace
