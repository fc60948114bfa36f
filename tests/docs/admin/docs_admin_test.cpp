// The admin API document as the viewer serves it: a Swagger 2.0 document
// whose figures (paths, operations by method and tag, definitions and the
// ones referenced, security, bodies) are checked with jq.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <sstream>

#include "docs/admin/docs.h"
#include "process.h"

namespace {

std::string jq_path() {
  for (const char* candidate : {"/usr/bin/jq", "/usr/local/bin/jq"})
    if (std::ifstream(candidate).good()) return candidate;
  return "jq";
}

// Runs counts.jq over `document` and returns its figures as compact JSON
// with sorted keys, so they compare as text.
std::string figures_of(const std::string& document) {
  testsupport::TempDir dir;
  dir.Write("doc.json", document);
  auto r = testsupport::Run({jq_path(), "-S", "-c", "-f", std::string(BRANDEL_DOC_COUNTS_JQ), "doc.json"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string expected_figures() {
  testsupport::TempDir dir;
  auto r = testsupport::Run({jq_path(), "-S", "-c", ".", std::string(BRANDEL_DOC_EXPECTED_COUNTS)}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

}  // namespace

TEST(AdminDocument, RegisteredUnderAdminWithEmptyInfo) {
  const auto info = docs::admin::SwaggerInfo();
  EXPECT_EQ(info.InfoInstanceName, "admin");
  EXPECT_TRUE(info.Version.empty() && info.Host.empty() && info.BasePath.empty() && info.Title.empty() &&
              info.Description.empty() && info.Schemes.empty());
  // The stored text is a template: it only becomes JSON once rendered.
  boost::system::error_code ec;
  boost::json::parse(info.SwaggerTemplate, ec);
  EXPECT_TRUE(ec);
}

TEST(AdminDocument, ServedDocumentHasTheCataloguedFigures) {
  docs::admin::Register();
  const auto served = platform::swagger::ReadDoc("admin");
  ASSERT_TRUE(served);
  ASSERT_TRUE(platform::swagger::Render(docs::admin::SwaggerInfo())) << "the stored template must render";
  EXPECT_EQ(figures_of(*served), expected_figures());
}

TEST(AdminDocument, RenderingFillsTheInfoFromTheRecord) {
  auto info = docs::admin::SwaggerInfo();
  info.Schemes = {"https"};
  info.Host = "console.example:8443";
  info.Description = "two\nlines \"quoted\"";
  const auto doc = boost::json::parse(info.ReadDoc()).as_object();
  EXPECT_EQ(boost::json::serialize(doc.at("schemes")), R"(["https"])");
  EXPECT_EQ(doc.at("host").as_string(), "console.example:8443");
  EXPECT_EQ(doc.at("info").at("description").as_string(), "two\nlines \"quoted\"");
}

// The API registry reads its titles from docs/swagger.json of the working
// folder: the shipped file is the served document, byte for byte. After a
// change of doc_template.json, write the served text (GET
// /swagger/admin/doc.json) to docs/swagger.json.
TEST(AdminDocument, ShippedFileIsTheServedDocument) {
  std::ifstream in(BRANDEL_SHIPPED_API_DOCUMENT, std::ios::binary);
  ASSERT_TRUE(in) << BRANDEL_SHIPPED_API_DOCUMENT << " is missing";
  std::stringstream shipped;
  shipped << in.rdbuf();
  EXPECT_TRUE(shipped.str() == docs::admin::SwaggerInfo().ReadDoc())
      << "docs/swagger.json differs from the served document";
}
