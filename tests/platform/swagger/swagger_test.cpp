// Rendering of document templates and the registry by instance name.
#include "platform/swagger/swagger.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace sw = platform::swagger;
using namespace std::string_literals;

namespace {
// The description holds a line feed, quotes, a tab and a carriage return, so every render through
// escape has something to change. The instance name "t" is the key under which the registry test
// finds the spec.
sw::Spec spec_with(std::string tmpl) {
  sw::Spec s;
  s.InfoInstanceName = "t";
  s.Version = "1.0";
  s.Host = "example.test:8000";
  s.BasePath = "/api";
  s.Schemes = {"http", "https"};
  s.Title = "Title";
  s.Description = "line one\nsaid \"hi\"\tthen\r";
  s.SwaggerTemplate = std::move(tmpl);
  return s;
}
}  // namespace

// The wanted texts are raw literals, so \n in them is a backslash and an n: the real line feed of
// the description must come out as a JSON escape. Spaces inside the braces make no difference.
TEST(SwaggerRender, FillsEachPlaceholder) {
  struct Case {
    std::string tmpl, want;
  } cases[] = {
      {R"({"schemes": {{ marshal .Schemes }}})", R"({"schemes": ["http","https"]})"},
      {R"({"d": "{{escape .Description}}"})", R"({"d": "line one\nsaid \"hi\"\tthen\r"})"},
      {R"("{{.Title}}|{{.Version}}|{{.Host}}|{{.BasePath}}")", R"("Title|1.0|example.test:8000|/api")"},
      {"{{ .Title }} spaced", "Title spaced"},
      {"no placeholders at all", "no placeholders at all"},
  };
  for (const auto& c : cases) {
    auto out = sw::Render(spec_with(c.tmpl));
    ASSERT_TRUE(out) << c.tmpl << ": " << out.error().text;
    EXPECT_EQ(*out, c.want) << c.tmpl;
  }
}

// Whatever the description holds, the document is JSON and carries it: a
// backslash, a control byte, a byte of no UTF-8 sequence (read back as U+FFFD).
TEST(SwaggerRender, AnyDescriptionLeavesTheDocumentJson) {
  // The row with the NUL needs its s suffix. As a plain literal it would end at the first zero
  // byte and the rest would go untested.
  struct Case {
    std::string description, reads_back;
  } cases[] = {
      {"C:\\temp\\new", "C:\\temp\\new"},
      {"ends in a backslash\\", "ends in a backslash\\"},
      {"\\\"", "\\\""},
      {"nul \0 bell \a esc \x1b del \x7f"s, "nul \0 bell \a esc \x1b del \x7f"s},
      {"<b>&amp;</b> \u00e9", "<b>&amp;</b> \u00e9"},
      {"cut \xc3 and stray \x80", "cut \ufffd and stray \ufffd"},
  };
  for (const auto& c : cases) {
    auto s = spec_with(R"({"d": "{{escape .Description}}"})");
    s.Description = c.description;
    const auto out = sw::Render(s);
    ASSERT_TRUE(out) << out.error().text;
    boost::system::error_code ec;
    // With an error code the parser reports bad JSON instead of throwing, so the failure can print
    // the whole document.
    const auto doc = boost::json::parse(*out, ec);
    ASSERT_FALSE(ec) << *out;
    EXPECT_EQ(doc.at("d").as_string(), c.reads_back) << *out;
  }
}

// Schemes stays unset here. The result has to be a list that JSON readers can walk, not null.
TEST(SwaggerRender, EmptySchemesBecomeAnEmptyList) {
  sw::Spec s;
  s.SwaggerTemplate = "{{ marshal .Schemes }}";
  EXPECT_EQ(sw::Render(s).value(), "[]");
}

TEST(SwaggerRender, UnrenderableTemplateIsServedUnchanged) {
  // The rows are an unknown field, an action that is not closed and an empty action. ReadDoc falls
  // back to the whole template, so even the valid {{.Title}} stays unreplaced in the first two.
  for (std::string tmpl : {"{{ .Nope }} and {{.Title}}", "{{.Title}} then {{ unclosed", "{{}}"}) {
    const auto s = spec_with(tmpl);
    EXPECT_FALSE(sw::Render(s)) << tmpl;
    EXPECT_EQ(s.ReadDoc(), tmpl);
  }
}

// Registering under a name already taken replaces the earlier spec, so version 2.0 is read the
// second time. Names are matched with their case: "T" does not find "t".
TEST(SwaggerRegistry, ReadsTheRenderedDocumentByName) {
  sw::Register(spec_with("v={{.Version}}"));
  EXPECT_EQ(sw::ReadDoc("t").value(), "v=1.0");
  auto replacement = spec_with("v={{.Version}}");
  replacement.Version = "2.0";
  sw::Register(replacement);
  EXPECT_EQ(sw::ReadDoc("t").value(), "v=2.0");
  EXPECT_FALSE(sw::ReadDoc("T"));
  EXPECT_FALSE(sw::ReadDoc("missing"));
}
