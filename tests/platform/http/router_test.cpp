// Routing: which chain serves which request, with which parameters, and the
// redirect and not-found answers, as one table over one set of routes.
#include "platform/http/router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::http::Context;
using platform::http::Engine;
using platform::http::Handler;
using platform::http::Request;

// Each handler writes its name and its parameters; middleware leaves a trace.
Handler Answer(std::string name) {
  // The name is used twice: as the handler's name, which Routes() reports, and as the start of the
  // body, which tells a test which route served the request.
  return Handler{name, [name](Context& c) {
                   std::string text = name;
                   for (const auto& [k, v] : c.AllParams()) text += " " + k + "=" + v;
                   std::string trace = c.GetString("trace");
                   // The trace goes in front, so one body shows the whole path:
                   // "/api/v1/sys-user/42" gives "g>auth>role>get id=42".
                   c.String(200, "text/plain", trace + text);
                 }};
}

// Appends its mark to what earlier steps left, so the order of the marks is the order of the
// chain. It does not call Next(); the engine goes on to the next step when it returns.
Handler Trace(std::string mark) {
  return Handler{"Trace" + mark, [mark](Context& c) { c.Set("trace", c.GetString("trace") + mark + ">"); }};
}

class RouterTest : public ::testing::Test {
 protected:
  // Runs before each TEST_F, on a fresh engine. "/info" has to stay the first route, as the
  // listing test looks for it at the front.
  void SetUp() override {
    engine_.Use(Trace("g"));
    engine_.GET("/info", Answer("info"));
    engine_.GET("/", Answer("root"));
    auto api = engine_.Group("/api/v1");
    api.POST("/login", Answer("login"));
    auto users = api.Group("/sys-user", Trace("auth"), Trace("role"));
    // An empty path stands for the group's own, "/api/v1/sys-user" without a slash at the end,
    // which is why the form with the slash is answered by a redirect.
    users.GET("", Answer("list"));
    users.GET("/:id", Answer("get"));
    users.PUT("/:id", Answer("put"));
    // Registered after "/:id" on purpose of the table: "/sys-user/profile" must still come here
    // and not to "get" with id=profile.
    users.GET("/profile", Answer("profile"));
    // GET returns something to chain on, and the second route lands in the same "/dict" group.
    api.Group("/dict").GET("/type/:id", Answer("type")).GET("/data/:dictCode", Answer("data"));
    // A wrapper given with the route runs after those of its groups, here "g>extra>", and only for
    // this route. The last handler is the one that names the route in the listing.
    api.GET("/roleMenuTreeselect/:roleId", Trace("extra"), Answer("menus"));
    engine_.GET("/ws/:id/:channel", Answer("ws"));
    engine_.GET("/swagger/admin/*any", Answer("swagger"));
    engine_.GET("/static/*filepath", Answer("static"));
    // Has a name of its own so that a HEAD request served by the GET route would show in the body.
    engine_.HEAD("/static/*filepath", Answer("static-head"));
    // This route and the next make matching backtrack: "/a/b/c" fits the static "b" first, finds
    // only "d" below it, and has to go back to take ":x" as "b".
    engine_.GET("/a/:x/c", Answer("axc"));
    engine_.GET("/a/b/d", Answer("abd"));
    engine_.GET("/dir/", Answer("dir"));
  }

  Engine engine_{platform::http::Mode::kRelease};
};

// An empty location marks a row that is no redirect, and that decides which checks the loop makes.
struct RouteCase {
  std::string method, target;
  int status;
  std::string body;        // exact body, or the start of it for redirects
  std::string location{};  // redirects
  // The pattern that matched, as registered; empty for a 404. It is not compared for redirects.
  std::string full_path{};
};

TEST_F(RouterTest, ServesEachRequestAsTheTableSays) {
  const std::vector<RouteCase> cases = {
      // static routes, the global chain first
      {"GET", "/info", 200, "g>info", {}, "/info"},
      {"GET", "/", 200, "g>root", {}, "/"},
      {"POST", "/api/v1/login", 200, "g>login", {}, "/api/v1/login"},
      // a group's own path and its wrappers in order
      {"GET", "/api/v1/sys-user", 200, "g>auth>role>list", {}, "/api/v1/sys-user"},
      {"GET", "/api/v1/sys-user/profile", 200, "g>auth>role>profile", {}, "/api/v1/sys-user/profile"},
      // parameters
      {"GET", "/api/v1/sys-user/42", 200, "g>auth>role>get id=42", {}, "/api/v1/sys-user/:id"},
      {"PUT", "/api/v1/sys-user/7", 200, "g>auth>role>put id=7", {}, "/api/v1/sys-user/:id"},
      {"GET", "/api/v1/sys-user/a%20b", 200, "g>auth>role>get id=a b", {}, "/api/v1/sys-user/:id"},
      {"GET", "/api/v1/dict/data/sex?x=1", 200, "g>data dictCode=sex", {}, "/api/v1/dict/data/:dictCode"},
      {"GET", "/api/v1/roleMenuTreeselect/3", 200, "g>extra>menus roleId=3", {}, "/api/v1/roleMenuTreeselect/:roleId"},
      {"GET", "/ws/9/chat", 200, "g>ws id=9 channel=chat", {}, "/ws/:id/:channel"},
      // wildcards keep the rest with its leading slash
      {"GET", "/swagger/admin/index.html", 200, "g>swagger any=/index.html", {}, "/swagger/admin/*any"},
      {"GET", "/swagger/admin/", 200, "g>swagger any=/", {}, "/swagger/admin/*any"},
      {"GET", "/static/js/app.js", 200, "g>static filepath=/js/app.js", {}, "/static/*filepath"},
      {"HEAD", "/static/a.css", 200, "g>static-head filepath=/a.css", {}, "/static/*filepath"},
      // static beats parameter, and matching backtracks
      {"GET", "/a/b/d", 200, "g>abd", {}, "/a/b/d"},
      {"GET", "/a/b/c", 200, "g>axc x=b", {}, "/a/:x/c"},
      // trailing-slash redirects: 301 for GET, 307 otherwise, query kept, no chain
      {"GET", "/info/", 301, "<a href=\"/info\">Moved Permanently</a>", "/info"},
      {"GET", "/info/?a=1", 301, "<a href=\"/info?a=1\">", "/info?a=1"},
      {"PUT", "/api/v1/sys-user/7/", 307, "", "/api/v1/sys-user/7"},
      {"POST", "/api/v1/login/", 307, "", "/api/v1/login"},
      {"GET", "/dir", 301, "<a href=\"/dir/\">", "/dir/"},
      {"GET", "/swagger/admin", 301, "<a href=\"/swagger/admin/\">", "/swagger/admin/"},
      // no route: the global chain runs, then the plain 404; never 405
      {"GET", "/nope", 404, "404 page not found"},
      {"DELETE", "/info", 404, "404 page not found"},
      {"POST", "/info", 404, "404 page not found"},
      {"GET", "/api/v1/sys-user/1/2", 404, "404 page not found"},
      {"GET", "/api/v1/sys-user/", 301, "<a href=\"/api/v1/sys-user\">", "/api/v1/sys-user"},
      {"PATCH", "/api/v1/sys-user/1/", 404, "404 page not found"},  // no PATCH routes: no redirect either
      {"GET", "/ws/9", 404, "404 page not found"},
      {"GET", "/ws/9/", 404, "404 page not found"},  // a parameter is never empty
  };
  // One engine serves all rows in turn, each with a new Context, so no trace or parameter carries
  // over from the row before.
  for (const RouteCase& t : cases) {
    SCOPED_TRACE(t.method + " " + t.target);
    Context c(Request{.method = t.method, .target = t.target});
    engine_.ServeHTTP(c);
    EXPECT_EQ(c.StatusCode(), t.status);
    EXPECT_TRUE(c.Written());
    if (t.location.empty()) {
      EXPECT_EQ(c.GetResponse().body, t.body);
      EXPECT_EQ(c.FullPath(), t.full_path);
    } else {
      EXPECT_EQ(c.ResponseHeader("Location"), t.location);
      // Only the start is compared, so a row may leave out the rest of the link text. The 307 rows
      // give an empty start, which fits whatever body comes.
      EXPECT_TRUE(c.GetResponse().body.starts_with(t.body)) << c.GetResponse().body;
      EXPECT_FALSE(c.Has("trace")) << "the chain must not run for a redirect";
    }
    if (t.status == 404) {
      EXPECT_EQ(c.ResponseHeader("Content-Type"), "text/plain");
      EXPECT_EQ(c.GetString("trace"), "g>") << "a path without a route still runs the global chain";
    }
  }
}

// Uses engines without routes, so each request ends at the not-found step, which may write its 404
// only if the chain left neither an answer nor a status.
TEST_F(RouterTest, NotFoundLeavesAnAnswerOfTheChainAlone) {
  Engine engine;
  engine.Use([](Context& c) {
    // An answer with status 200 and no body still counts as one, so an empty body must not be
    // taken for a missing answer.
    if (c.Method() == "OPTIONS") return c.AbortWithStatus(200);
    if (c.GetHeader("X-Refuse") == "1") return c.AbortWithStatusJson(200, {{"code", 500}});
  });
  Context options(Request{.method = "OPTIONS", .target = "/x"});
  engine.ServeHTTP(options);
  EXPECT_EQ(options.StatusCode(), 200);
  EXPECT_EQ(options.GetResponse().body, "");

  // The header is sent in lower case and asked for as "X-Refuse": the lookup ignores case.
  Context refused(Request{.method = "GET", .target = "/x", .headers = {{"x-refuse", "1"}}});
  engine.ServeHTTP(refused);
  EXPECT_EQ(refused.StatusCode(), 200);
  EXPECT_EQ(refused.GetResponse().body, R"({"code":500})");

  // A status set without an answer is kept, with an empty body.
  Engine quiet;
  quiet.Use([](Context& c) { c.Status(204); });
  Context c(Request{.method = "GET", .target = "/x"});
  quiet.ServeHTTP(c);
  EXPECT_EQ(c.StatusCode(), 204);
  EXPECT_EQ(c.GetResponse().body, "");
}

TEST_F(RouterTest, ChainFlowsThroughNextAndStopsAtAbort) {
  Engine engine;
  std::string log;
  engine.Use([&](Context& c) {
    log += "a(";
    // Runs the rest of the chain before it returns, so ")a" is logged after the handler's "h".
    c.Next();
    log += ")a";
  });
  engine.Use([&](Context& c) {
    log += "b";
    // Abort() keeps later steps from starting but does not unwind those already entered: the first
    // step still logs its ")a", giving "a(b)a".
    if (c.GetHeader("stop") == "1") c.Abort();
  });
  engine.GET("/x", Handler{"X", [&](Context&) { log += "h"; }});
  Context go(Request{.method = "GET", .target = "/x"});
  engine.ServeHTTP(go);
  EXPECT_EQ(log, "a(bh)a");
  log.clear();
  Context stop(Request{.method = "GET", .target = "/x", .headers = {{"Stop", "1"}}});
  engine.ServeHTTP(stop);
  EXPECT_EQ(log, "a(b)a");
  EXPECT_TRUE(stop.IsAborted());
}

TEST_F(RouterTest, FrontHalfRunsOnlyTheLeadingIoSafeSteps) {
  Engine engine;
  std::string log;
  engine.Use(Handler{"Guard",
                     [&](Context& c) {
                       log += "guard ";
                       if (c.GetHeader("refuse") == "1") c.AbortWithStatusJson(200, {{"code", 500}});
                     },
                     platform::http::StepThread::kIoThread});
  // Carries no thread mark, so Start() must stop in front of it and leave it to Continue().
  engine.Use(Handler{"Blocking", [&](Context& c) {
                       log += "blocking ";
                       c.Next();
                     }});
  // Marked for the I/O thread but placed behind a step that may block, so it must not run early:
  // only the unbroken run of marked steps at the head of the chain belongs to the front half.
  engine.Use(Handler{"Late", [&](Context&) { log += "late "; }, platform::http::StepThread::kIoThread});
  engine.GET("/x", Handler{"X", [&](Context& c) {
                             log += "handler";
                             c.String(200, "text/plain", "x");
                           }});

  Context refused(Request{.method = "GET", .target = "/x", .headers = {{"Refuse", "1"}}});
  // True means the request is finished and needs no Continue(); false, as below, means the rest of
  // the chain is still owed.
  EXPECT_TRUE(engine.Start(refused)) << "answered in the front half";
  EXPECT_EQ(log, "guard ");
  EXPECT_EQ(refused.GetResponse().body, R"({"code":500})");

  log.clear();
  Context passed(Request{.method = "GET", .target = "/x"});
  EXPECT_FALSE(engine.Start(passed));
  EXPECT_EQ(log, "guard ") << "the front stops at the first step that may block";
  // Picks up where Start() stopped. The log is not cleared in between, so a guard run twice would
  // show as a second "guard".
  engine.Continue(passed);
  EXPECT_EQ(log, "guard blocking late handler");
  EXPECT_EQ(passed.GetResponse().body, "x");

  log.clear();
  // The redirect is settled in Start() before any step runs, so even the guard leaves no entry in
  // the log.
  Context redirect(Request{.method = "GET", .target = "/x/"});
  EXPECT_TRUE(engine.Start(redirect));
  EXPECT_EQ(redirect.StatusCode(), 301);
  EXPECT_EQ(log, "");
}

TEST_F(RouterTest, RoutesListsMethodPatternAndFinalHandlerName) {
  auto routes = engine_.Routes();
  // Has to be an ASSERT: front() on an empty list would be undefined behaviour.
  ASSERT_FALSE(routes.empty());
  EXPECT_EQ(routes.front().method, "GET");
  EXPECT_EQ(routes.front().path, "/info");
  EXPECT_EQ(routes.front().handler, "info");
  bool found = false;
  for (const auto& r : routes)
    if (r.method == "GET" && r.path == "/api/v1/roleMenuTreeselect/:roleId") found = r.handler == "menus";
  EXPECT_TRUE(found);

  Engine e;
  e.GET("/anon", [](Context&) {});
  EXPECT_EQ(e.Routes().at(0).handler, "anonymous");
}

TEST_F(RouterTest, RefusesDuplicateAndMalformedPatterns) {
  Engine e;
  e.GET("/x/:id", Answer("x"));
  // Bad patterns are refused at registration, not at the first request: a duplicate, a wildcard
  // that is not the last segment, and a parameter without a name.
  EXPECT_THROW(e.GET("/x/:id", Answer("again")), std::logic_error);
  EXPECT_THROW(e.GET("/y/*rest/more", Answer("y")), std::logic_error);
  EXPECT_THROW(e.GET("/z/:", Answer("z")), std::logic_error);
  e.GET("relative", Answer("relative"));  // joined to the group's "/"
  EXPECT_EQ(e.Routes().back().path, "/relative");
  // Another parameter name at the same place serves its own route.
  e.GET("/x/:other/edit", Answer("edit"));
  // Both patterns have a parameter after "/x/", but the value is given under the name in the
  // pattern that matched: other=5, not id=5.
  Context c(Request{.method = "GET", .target = "/x/5/edit"});
  e.ServeHTTP(c);
  EXPECT_EQ(c.GetResponse().body, "edit other=5");
}

// Routes of a group that exists only while its condition holds: while it
// does not, each request is served as on a path never registered (no match,
// no redirect, a parameter route of the same shape wins) and the listing
// leaves them out; while it does, they serve as any route.
TEST(ConditionalRoutesTest, ExistOnlyWhileTheirConditionHolds) {
  Engine engine(platform::http::Mode::kRelease);
  bool shown = true;
  engine.Use(Trace("g"));
  // The condition reads the variable by reference, so changing it later shows or hides the routes
  // without registering them again.
  auto dev = engine.OnlyWhen([&] { return shown; });
  dev.GET("/", Answer("welcome"));
  dev.GET("/swagger/admin/*any", Answer("swagger"));
  // A group made inside the conditional one is bound by the same condition, and adds its own
  // wrapper.
  dev.Group("/tools", Trace("auth")).GET("/form", Answer("form"));
  // Always there, and of the same shape as "/tools/form": it takes that path with name=form once
  // the conditional route is hidden.
  engine.GET("/tools/:name", Answer("tool"));
  struct Step {
    std::string target;
    int status;
    std::string body;  // or, for a redirect, the Location
  };
  const std::vector<Step> shown_steps = {
      {"/", 200, "g>welcome"},
      {"/swagger/admin/index.html", 200, "g>swagger any=/index.html"},
      {"/swagger/admin", 301, "/swagger/admin/"},
      {"/tools/form", 200, "g>auth>form"},
      {"/tools/other", 200, "g>tool name=other"},
  };
  const std::vector<Step> hidden_steps = {
      {"/", 404, "404 page not found"},
      {"/swagger/admin/index.html", 404, "404 page not found"},
      {"/swagger/admin", 404, "404 page not found"},
      {"/tools/form", 200, "g>tool name=form"},
      {"/tools/other", 200, "g>tool name=other"},
  };
  // The third pass shows that hidden routes come back, so the outcome of the condition may not be
  // kept from an earlier request.
  for (bool on : {true, false, true}) {
    shown = on;
    for (const Step& t : on ? shown_steps : hidden_steps) {
      SCOPED_TRACE((on ? "shown: " : "hidden: ") + t.target);
      Context c(Request{.method = "GET", .target = t.target});
      engine.ServeHTTP(c);
      EXPECT_EQ(c.StatusCode(), t.status);
      if (t.status == 301)
        EXPECT_EQ(c.ResponseHeader("Location"), t.body);
      else
        EXPECT_EQ(c.GetResponse().body, t.body);
    }
    // Four while shown: "/", the swagger wildcard, "/tools/form" and "/tools/:name". Only the last
    // is left while hidden.
    EXPECT_EQ(engine.Routes().size(), on ? 4u : 1u);
  }
}

TEST(JoinPathsTest, JoinsGroupAndRelativePaths) {
  using platform::http::JoinPaths;
  EXPECT_EQ(JoinPaths("/", ""), "/");
  EXPECT_EQ(JoinPaths("/", "/info"), "/info");
  EXPECT_EQ(JoinPaths("/api/v1", ""), "/api/v1");
  EXPECT_EQ(JoinPaths("/api/v1", "/sys-api"), "/api/v1/sys-api");
  // The two slashes at the seam become one, while the slash at the end is kept, since "/dir" and
  // "/dir/" are different routes.
  EXPECT_EQ(JoinPaths("/api/v1/", "/sys-api/"), "/api/v1/sys-api/");
  EXPECT_EQ(JoinPaths("/api/v1", "x"), "/api/v1/x");
}

TEST(BadTargetTest, UnreadableRequestUriIsABadRequest) {
  Engine e;
  e.GET("/x", Answer("x"));
  // An escape with digits that are not hexadecimal, a path without its leading slash, and two
  // escapes cut short.
  for (const char* target : {"/x%zz", "x", "%", "/a%2"}) {
    Context c(Request{.method = "GET", .target = target});
    e.ServeHTTP(c);
    EXPECT_EQ(c.StatusCode(), 400) << target;
    EXPECT_TRUE(c.GetResponse().close_connection);
  }
  // The absolute form a proxy would send is served by its path.
  Context abs(Request{.method = "GET", .target = "https://example.com/x?q=1"});
  // Scheme and query are read from the target itself, and the path left over, "/x", finds the
  // route.
  e.ServeHTTP(abs);
  EXPECT_EQ(abs.StatusCode(), 200);
  EXPECT_EQ(abs.Scheme(), "https");
  EXPECT_EQ(abs.RawQuery(), "q=1");
}

}  // namespace
