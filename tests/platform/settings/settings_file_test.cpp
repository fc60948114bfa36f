#include "platform/settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ps = platform::settings;

TEST(SubstituteEnv, ReplacesSetAndUnsetVariables) {
  setenv("BRANDEL_T_SET", "value", 1);
  unsetenv("BRANDEL_T_UNSET");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a ${BRANDEL_T_SET} b", "a value b"},
      {"a ${BRANDEL_T_UNSET} b", "a  b"},
      {"${BRANDEL_T_SET}${BRANDEL_T_SET}", "valuevalue"},
      {"$BRANDEL_T_SET", "$BRANDEL_T_SET"},  // braces are required
      {"${BRANDEL-T}", "${BRANDEL-T}"},      // not a name
      {"${}", "${}"},
      {"${BRANDEL_T_SET", "${BRANDEL_T_SET"},  // unterminated
  };
  for (const auto& c : cases) EXPECT_EQ(ps::SubstituteEnv(c.in), c.out) << c.in;
}

// Each format gives the same tree for the same settings.
TEST(Parse, EveryFormatReadsTheSameSettings) {
  struct Case {
    const char* ext;
    const char* text;
  } cases[] = {
      {"yml", "settings:\n  application:\n    port: 8000\n    mode: dev\n    enabledp: true\n"},
      {"yaml", "settings:\n  application: {port: 8000, mode: dev, enabledp: true}\n"},
      {"json", R"({"settings":{"application":{"port":8000,"mode":"dev","enabledp":true}}})"},
      {"toml", "[settings.application]\nport = 8000\nmode = \"dev\"\nenabledp = true\n"},
      {"xml",
       "<settings><application><port>8000</port><mode>dev</mode><enabledp>true</enabledp></application></settings>"},
  };
  for (const auto& c : cases) {
    auto tree = ps::Parse(c.text, c.ext);
    ASSERT_TRUE(tree) << c.ext << ": " << tree.error().text;
    const auto& app = tree->at("settings").at("application");
    // XML carries only texts; the settings binder converts them.
    const auto port = app.at("port");
    EXPECT_TRUE(port == boost::json::value(8000) || port == boost::json::value("8000")) << c.ext;
    EXPECT_EQ(app.at("mode"), boost::json::value("dev")) << c.ext;
  }
}

TEST(Parse, QuotedYamlScalarStaysText) {
  auto tree = ps::Parse("a: '8000'\nb: 8000\nc: ~\n", "yml");
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->at("a").is_string());
  EXPECT_TRUE(tree->at("b").is_int64());
  EXPECT_TRUE(tree->at("c").is_null());
}

// A parse failure names the place and the kind of the fault, never the text
// around it: the file may hold passwords.
TEST(Parse, FailuresDoNotQuoteTheText) {
  struct Case {
    const char* ext;
    const char* text;
  } cases[] = {
      {"yml", "settings:\n  database: {source: \"pw-SECRET\n  x: [\n"},
      {"json", "{\"source\": \"pw-SECRET\" \"x\"}"},
      {"toml", "source = \"pw-SECRET\"\n[[bad\n"},
      {"xml", "<settings><source>pw-SECRET</source>"},
  };
  for (const auto& c : cases) {
    auto tree = ps::Parse(c.text, c.ext);
    ASSERT_FALSE(tree) << c.ext;
    EXPECT_EQ(tree.error().text.find("SECRET"), std::string::npos) << tree.error().text;
    EXPECT_NE(tree.error().text.find("line"), std::string::npos) << tree.error().text;
  }
  auto xml = ps::Parse("<a><b>pw-SECRET</a>", "xml");
  ASSERT_FALSE(xml);
  EXPECT_EQ(xml.error().text.find("SECRET"), std::string::npos);
}

TEST(Parse, UnknownExtensionIsRefused) {
  auto tree = ps::Parse("a=1", "ini");
  ASSERT_FALSE(tree);
  EXPECT_NE(tree.error().text.find("Unsupported Config Type"), std::string::npos);
}

TEST(ReadFile, MissingFileNamesTheReason) {
  auto tree = ps::ReadFile("/nonexistent/settings.yml");
  ASSERT_FALSE(tree);
  EXPECT_NE(tree.error().text.find("No such file"), std::string::npos);
}
