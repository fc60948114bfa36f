// The documentation viewer route: its page, the page's own files, the
// rendered document, and not-found for every other name.
#include "platform/swagger/viewer/viewer.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/http/router.h"
#include "platform/swagger/swagger.h"

using platform::http::Context;
using platform::http::Request;

namespace {

// Each test gets a new engine, while the registry behind Register outlives the fixture. SetUp
// therefore registers the same name again for each test, which works because a later spec replaces
// the earlier one.
class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::swagger::Spec spec;
    spec.InfoInstanceName = "viewer-test";
    spec.Title = "Console";
    spec.SwaggerTemplate = R"({"swagger": "2.0", "info": {"title": "{{.Title}}"}, "paths": {}})";
    platform::swagger::Register(spec);
    engine_.GET("/swagger/viewer-test/*any", platform::swagger::viewer::WrapHandler("viewer-test"));
    // No spec is registered as "absent", so this route matches but has no document to serve.
    engine_.GET("/swagger/absent/*any", platform::swagger::viewer::WrapHandler("absent"));
  }
  struct Answer {
    int status;
    std::string type, body;
  };
  // The request goes straight into the engine, without a socket or a client that could tidy the
  // target first. A path with ".." therefore reaches the router as written.
  Answer get(const std::string& target) {
    Request r;
    r.method = "GET";
    r.target = target;
    Context c(std::move(r));
    engine_.ServeHTTP(c);
    return {c.StatusCode(), std::string(c.ResponseHeader("Content-Type")), c.GetResponse().body};
  }
  platform::http::Engine engine_;
};

}  // namespace

TEST_F(Viewer, ServesTheRenderedDocument) {
  auto a = get("/swagger/viewer-test/doc.json");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.type, "application/json; charset=utf-8");
  EXPECT_EQ(a.body, R"({"swagger": "2.0", "info": {"title": "Console"}, "paths": {}})");
}

TEST_F(Viewer, EveryFileThePageLoadsIsServedBesideIt) {
  auto page = get("/swagger/viewer-test/index.html");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.type, "text/html; charset=utf-8");
  auto script = get("/swagger/viewer-test/viewer.js");
  ASSERT_EQ(script.status, 200);
  EXPECT_EQ(script.type, "application/javascript");
  // The script asks for doc.json by a relative name, so the browser looks beside the page,
  // whatever prefix the route is mounted under.
  EXPECT_NE(script.body.find("fetch(\"doc.json\""), std::string::npos);

  // Every src/href of the page names a file of this route, not another host.
  const std::regex link(R"re((?:src|href)="([^"]+)")re");
  int links = 0;
  for (std::sregex_iterator it(page.body.begin(), page.body.end(), link), end; it != end; ++it, ++links) {
    const std::string name = (*it)[1];
    // A name without a slash can be neither a URL with a host nor a path into another directory.
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(get("/swagger/viewer-test/" + name).status, 200) << name;
  }
  // Without this count the loop would also pass on a page where the pattern matches nothing.
  EXPECT_GE(links, 3);
}

// Names must match in full and in case: an empty name, a further path segment, capitals and a ".."
// step are all refused with the same body.
TEST_F(Viewer, AnyOtherNameIsNotFound) {
  for (std::string target :
       {"/swagger/viewer-test/", "/swagger/viewer-test/nope.js", "/swagger/viewer-test/index.html/x",
        "/swagger/viewer-test/INDEX.HTML", "/swagger/viewer-test/../index.html", "/swagger/absent/doc.json"}) {
    auto a = get(target);
    EXPECT_EQ(a.status, 404) << target;
    EXPECT_EQ(a.body, "404 page not found") << target;
  }
}
