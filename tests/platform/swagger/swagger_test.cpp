// Rendering of document templates and the registry by instance name.
#include "platform/swagger/swagger.h"

#include <gtest/gtest.h>

namespace sw = platform::swagger;

namespace {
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
    ASSERT_TRUE(out) << c.tmpl << ": " << out.error();
    EXPECT_EQ(*out, c.want) << c.tmpl;
  }
}

TEST(SwaggerRender, EmptySchemesBecomeAnEmptyList) {
  sw::Spec s;
  s.SwaggerTemplate = "{{ marshal .Schemes }}";
  EXPECT_EQ(sw::Render(s).value(), "[]");
}

TEST(SwaggerRender, UnrenderableTemplateIsServedUnchanged) {
  for (std::string tmpl : {"{{ .Nope }} and {{.Title}}", "{{.Title}} then {{ unclosed", "{{}}"}) {
    const auto s = spec_with(tmpl);
    EXPECT_FALSE(sw::Render(s)) << tmpl;
    EXPECT_EQ(s.ReadDoc(), tmpl);
  }
}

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
