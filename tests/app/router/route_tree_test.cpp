// The route trees: their registration lists, the frame routes of the
// administration tree by mode, and the websocket routes' binding of the
// path's id to the caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>

#include "app/admin/router/router.h"
#include "app/admin/router/ws_identity.h"
#include "app/jobs/router/router.h"
#include "app/other/router/router.h"
#include "cmd/shared.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"

namespace admin = app::admin::router;
namespace game_router = app::admin::game::router;
using common::middleware::Claims;
using common::middleware::JwtMiddleware;
using platform::http::Context;
using platform::http::Engine;
using platform::http::Request;
using platform::http::RouterGroup;

namespace {

using CheckFn = void (*)(RouterGroup&, const JwtMiddleware&);
using NoCheckFn = void (*)(RouterGroup&);

// What the trees mount with: one state value for the file, as the process
// has one.
cmd::Shared& shared() {
  // Built on first use and never deleted, so no destructor runs on it at exit, when other statics
  // may already be gone.
  static cmd::Shared& value = *new cmd::Shared;
  return value;
}
admin::Mounting mounting() { return {.runtime = shared().runtime, .game = shared().game, .hub = shared().hub}; }

// Whether list entry `entry` is the registration `area`, plain or bound to
// the state it serves.
bool holds(const common::route_tree::CheckRoleFunc& entry, CheckFn area) {
  // target() gives null unless the entry holds exactly this pointer type, so an entry of another
  // kind counts as no match and is not dereferenced.
  const CheckFn* p = entry.target<CheckFn>();
  return p && *p == area;
}
// Covers areas that take a state: the list keeps them as Bound<State>, with State deduced from the
// area's signature. Only the function is compared, not which state object it is bound to.
template <class State>
bool holds(const common::route_tree::CheckRoleFunc& entry, void (*area)(RouterGroup&, const JwtMiddleware&, State&)) {
  const auto* bound = entry.target<common::route_tree::Bound<State>>();
  return bound && bound->area == area;
}
// Whether `list` holds exactly `areas`, in their order.
template <class... Areas>
bool holds_in_order(const common::route_tree::CheckRoleList& list, Areas... areas) {
  // The size is compared first, so list[i++] cannot run past the end. The fold over && goes left
  // to right and stops at the first mismatch, which keeps i in step with the areas.
  size_t i = 0;
  return list.size() == sizeof...(areas) && (holds(list[i++], areas) && ...);
}

// The plain function pointers in `list`, in order. An entry of another type becomes nullptr
// instead of being skipped, so a comparison with the expected vector fails on it.
template <class Fn, class List>
std::vector<Fn> targets(const List& list) {
  std::vector<Fn> out;
  for (const auto& f : list) {
    const Fn* p = f.template target<Fn>();
    out.push_back(p ? *p : nullptr);
  }
  return out;
}

// Puts a fresh settings value into the shared runtime. It outlasts the test that calls this, so a
// test that depends on the mode sets it before mounting.
void use_mode(const std::string& mode) {
  auto s = std::make_shared<common::global::Settings>();
  s->Application.Mode = mode;
  s->Jwt.Secret = "route-tree-test-key";
  shared().runtime.SwapSettings(s);
}

// One "METHOD path handler" line for each route, in the engine's order, so comparing tables checks
// order and handler names too.
std::vector<std::string> route_table(const Engine& e) {
  std::vector<std::string> out;
  for (const auto& r : e.Routes()) out.push_back(r.method + " " + r.path + " " + r.handler);
  return out;
}

// A token check that stores the claims a test puts into header "X-Claims",
// standing in for the verified token.
JwtMiddleware checking_middleware() {
  // Without the header nothing is stored and the request still goes on, so a handler can be seen
  // facing a caller with no claims. The login and refresh handlers do nothing; their names are
  // what the route tables show.
  JwtMiddleware mw;
  mw.MiddlewareFunc = platform::http::Handler("claims-from-header", [](Context& c) {
    if (auto text = c.GetHeader("X-Claims"); !text.empty())
      c.Set(std::string(common::middleware::kJwtPayloadKey), boost::json::parse(text).as_object());
  });
  mw.LoginHandler = platform::http::Handler("login", [](Context&) {});
  mw.RefreshHandler = platform::http::Handler("refresh", [](Context&) {});
  return mw;
}

struct Served {
  // The HTTP status, which may be 200 even for a refusal: the error code is then in the body.
  int status;
  std::string body;
  // Whether a handler took over the connection, as a websocket upgrade does.
  bool hijacked;
};
// Sends one GET through the engine in process, with no socket. Empty `claims` leaves the
// "X-Claims" header out altogether, which differs from sending claims without an identity.
Served serve(Engine& e, const std::string& target, const std::string& claims = {},
             platform::http::Headers headers = {}) {
  Request r;
  r.method = "GET";
  r.target = target;
  r.headers = std::move(headers);
  if (!claims.empty()) r.headers.emplace_back("X-Claims", claims);
  Context c(std::move(r));
  e.ServeHTTP(c);
  return {c.StatusCode(), c.GetResponse().body, c.Hijacked()};
}

}  // namespace

// Looks only at the lists the trees return; nothing is mounted, so no engine is needed. A new area
// has to be entered here at its place in the order.
TEST(RouteLists, EachTreeHoldsItsAreasInOrder) {
  const auto jobs = app::jobs::router::Routes(shared().jobs);
  const auto tools_tree = app::other::router::Routes(shared().runtime);
  const auto admin_tree = admin::Routes(shared().game);

  EXPECT_TRUE(jobs.no_check_role.empty());
  EXPECT_TRUE(holds_in_order(jobs.check_role, app::jobs::router::registerSysJobRouter));

  namespace tools = app::other::router;
  EXPECT_EQ(targets<NoCheckFn>(tools_tree.no_check_role), std::vector<NoCheckFn>{tools::registerMonitorRouter});
  // The areas may be plain or bound to a state; the matching overload of holds() is picked from
  // each function's signature.
  EXPECT_TRUE(holds_in_order(tools_tree.check_role, tools::registerFileRouter, tools::sysNoCheckRoleRouter,
                             tools::registerDBRouter, tools::registerSysTableRouter,
                             tools::registerSysServerMonitorRouter));

  EXPECT_TRUE(admin_tree.no_check_role.empty());
  EXPECT_TRUE(holds_in_order(
      admin_tree.check_role, game_router::registerGameLog, game_router::registerGameServer,
      game_router::registerActionAnalysis, admin::registerSysApiRouter, game_router::registerBusinessStatics,
      game_router::registerSysChannel, admin::registerSysConfigRouter, admin::registerSysDeptRouter,
      admin::registerDictRouter, game_router::registerSysGameUserRouter, admin::registerSysLoginLogRouter,
      game_router::registerLossAnalysis, admin::registerSysMenuRouter, game_router::registerOnlineStatics,
      admin::registerSysOperaLogRouter, admin::registerSyPostRouter, admin::registerSysRoleRouter,
      game_router::registerSysStatics, admin::registerSysUserRouter, game_router::registerUserDataStatics));
}

// The comparison with "prod" is exact: "Prod", "production" and an empty mode all get the
// development routes.
TEST(FrameRoutes, DevelopmentRoutesOnlyOutsideExactlyProd) {
  const std::vector<std::string> always_before = {"GET /info Ping", "GET /static/*filepath Static",
                                                  "HEAD /static/*filepath Static"};
  const std::vector<std::string> always_after = {
      "GET /ws/:id/:channel WsClient",
      "GET /wslogout/:id/:channel UnWsClient",
      "POST /api/v1/login login",
      "GET /api/v1/refresh_token refresh",
      "GET /api/v1/roleMenuTreeselect/:roleId SysMenu.GetMenuTreeSelect",
      "GET /api/v1/roleDeptTreeselect/:roleId SysDept.GetDeptTreeRoleSelect",
      "POST /api/v1/logout LogOut",
  };
  std::vector<std::string> production = always_before;
  production.insert(production.end(), always_after.begin(), always_after.end());
  // The development table is not the production one with lines added at the end: the welcome page
  // comes first, and the form generator and viewer stand between the static files and the
  // websocket routes.
  std::vector<std::string> development = {"GET / WelcomePage"};
  development.insert(development.end(), always_before.begin(), always_before.end());
  for (std::string r : {"GET /form-generator/*filepath Static", "HEAD /form-generator/*filepath Static",
                        "GET /swagger/admin/*any swagger.viewer"})
    development.push_back(r);
  development.insert(development.end(), always_after.begin(), always_after.end());

  for (std::string mode : {"prod", "dev", "test", "demo", "Prod", "production", ""}) {
    use_mode(mode);
    // Each mode gets its own engine, since routes mounted for an earlier mode would otherwise
    // still be in the table.
    Engine e(platform::http::Mode::kRelease);
    admin::InitSysRouter(e, checking_middleware(), mounting());
    EXPECT_EQ(route_table(e), mode == "prod" ? production : development) << "mode " << mode;
  }
  // Puts the mode back, because the settings are shared with the tests that run after this one.
  use_mode("dev");
}

TEST(FrameRoutes, InfoAnswersInEveryMode) {
  for (std::string mode : {"prod", "dev"}) {
    use_mode(mode);
    Engine e(platform::http::Mode::kRelease);
    admin::InitSysRouter(e, checking_middleware(), mounting());
    auto info = serve(e, "/info");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body, R"({"message":"ok"})");
    // The welcome page is a development route, so in "prod" the root path has no route at all and
    // gives 404.
    EXPECT_EQ(serve(e, "/").status, mode == "prod" ? 404 : 200) << mode;
  }
  use_mode("dev");
}

TEST(FrameRoutes, TreesMountTheirListsOnApiV1) {
  // A small tree with one entry in each list. The unchecked entry is given only the group, while
  // the checked one also receives the middleware and has to attach it itself.
  const common::route_tree::Tree tree{
      .no_check_role = {[](RouterGroup& v1) { v1.GET("/health", platform::http::Handler("health", [](Context&) {})); }},
      .check_role = {[](RouterGroup& v1, const JwtMiddleware& auth) {
        v1.Group("/server-monitor", auth.MiddlewareFunc).GET("", platform::http::Handler("monitor", [](Context&) {}));
      }}};
  Engine e(platform::http::Mode::kRelease);
  common::route_tree::Mount(e, tree, checking_middleware());
  // Both lists land under "/api/v1", the unchecked one first. The table names the final handler,
  // "monitor", and not the token check in front of it.
  EXPECT_EQ(route_table(e),
            (std::vector<std::string>{"GET /api/v1/health health", "GET /api/v1/server-monitor monitor"}));
}

// The identity must be a whole number whose decimal text equals the path's id exactly, so "07" and
// "7 " fail. 7.5 is not cut to 7, the string "7" is no number, 1e300 fits no 64-bit integer, and a
// missing identity does not pass as 0. 12345678901 shows that ids beyond 32 bits work.
TEST(WsIdentity, MatchesOnlyTheCallersOwnId) {
  struct Case {
    std::string claims, id;
    bool match;
  } cases[] = {
      {R"({"identity": 7})", "7", true},
      {R"({"identity": 7.0})", "7", true},  // parsed tokens carry numbers as doubles
      {R"({"identity": 7})", "8", false},
      {R"({"identity": 7})", "07", false},
      {R"({"identity": 7})", "7 ", false},
      {R"({"identity": 7.5})", "7", false},
      {R"({"identity": "7"})", "7", false},
      {R"({"identity": 1e300})", "1", false},
      {R"({"nice": "admin"})", "0", false},
      {R"({"identity": 12345678901})", "12345678901", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(admin::IdentityMatches(boost::json::parse(c.claims).as_object(), c.id), c.match)
        << c.claims << " " << c.id;
}

TEST(WsIdentity, WebsocketRoutesRefuseAnotherUsersId) {
  use_mode("dev");
  Engine e(platform::http::Mode::kRelease);
  admin::InitSysRouter(e, checking_middleware(), mounting());
  const std::string refused = R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})";

  // The claim is 7.0, the form a parsed token carries, and it still matches the "7" in the path.
  auto own = serve(e, "/wslogout/7/chat", R"({"identity": 7.0})");
  EXPECT_EQ(own.status, 200);
  // No client was connected under this id before, and the answer is success all the same.
  EXPECT_EQ(own.body, R"({"code":200,"data":"ws close success","msg":"success"})");

  for (std::string target : {"/wslogout/8/chat", "/ws/8/chat"}) {
    auto other = serve(e, target, R"({"identity": 7})");
    EXPECT_EQ(other.body, refused) << target;
    // Together with the body this shows that the refusal comes before the upgrade: the connection
    // is still an ordinary one that can carry the JSON answer.
    EXPECT_FALSE(other.hijacked) << target;
    auto none = serve(e, target);  // a check that stored no claims proves nobody
    EXPECT_EQ(none.body, refused) << target;
  }
  // The own id reaches the upgrade, which a complete handshake passes.
  const platform::http::Headers handshake = {{"Host", "localhost"},
                                             {"Connection", "Upgrade"},
                                             {"Upgrade", "websocket"},
                                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                             {"Sec-WebSocket-Version", "13"}};
  // The takeover is the sign to look for, since an upgraded connection no longer ends in a JSON
  // body that could be compared.
  EXPECT_TRUE(serve(e, "/ws/7/chat", R"({"identity": 7})", handshake).hijacked);
}

TEST(MountFailures, NoEngineEndsTheProcess) {
  // The runtime is shared, so any engine set before has to be taken away for the routers to find
  // none.
  shared().runtime.SetEngine(nullptr);
  // The levelled logger writes on standard output; the death test reads standard error.
  const auto mount = [](const std::function<void()>& init) {
    // Runs inside the death test's child process, so the redirection does not touch the standard
    // output of the test program itself.
    dup2(2, 1);
    init();
  };
  // Each InitRouter ends the process with status 1 when the runtime has no engine, so each needs a
  // child process of its own.
  EXPECT_EXIT(mount([] { admin::InitRouter(mounting()); }), ::testing::ExitedWithCode(1), "not found engine\\.\\.\\.");
  EXPECT_EXIT(mount([] { app::jobs::router::InitRouter(shared().jobs); }), ::testing::ExitedWithCode(1),
              "not found engine\\.\\.\\.");
  EXPECT_EXIT(mount([] { app::other::router::InitRouter(shared().runtime); }), ::testing::ExitedWithCode(1),
              "not found engine\\.\\.\\.");
}

TEST(ToolsTree, RoutesInTheOrderOfItsLists) {
  use_mode("dev");  // the tree's token middleware needs a signing key
  // The test keeps its own shared pointer, so the routes can still be read after the runtime has
  // let go of the engine.
  auto engine = std::make_shared<Engine>(platform::http::Mode::kRelease);
  shared().runtime.SetEngine(engine);
  // Goes through the tree's real entry point, which takes the engine from the runtime and sets up
  // its own token middleware, where other tests call Mount with one they made.
  app::other::router::InitRouter(shared().runtime);
  // Cleared at once, so that no later test finds this engine in the shared runtime.
  shared().runtime.SetEngine(nullptr);
  // Monitor first, then upload, captcha, generator, "/db", "/sys/tables" and
  // the server monitor; the areas without routes yet add theirs in place.
  EXPECT_EQ(route_table(*engine), (std::vector<std::string>{
                                      "GET /api/v1/metrics metrics.Handler",
                                      "GET /api/v1/health Health",
                                      "POST /api/v1/public/uploadFile File.UploadFile",
                                      "GET /api/v1/captcha System.GenerateCaptchaHandler",
                                      "GET /api/v1/gen/preview/:tableId Gen.Preview",
                                      "GET /api/v1/gen/toproject/:tableId Gen.GenCode",
                                      "GET /api/v1/gen/apitofile/:tableId Gen.GenApiToFile",
                                      "GET /api/v1/gen/todb/:tableId Gen.GenMenuAndApi",
                                      "GET /api/v1/gen/tabletree SysTable.GetSysTablesTree",
                                      "GET /api/v1/db/tables/page Gen.GetDBTableList",
                                      "GET /api/v1/db/columns/page Gen.GetDBColumnList",
                                      "GET /api/v1/sys/tables/page SysTable.GetPage",
                                      "POST /api/v1/sys/tables/info SysTable.Insert",
                                      "PUT /api/v1/sys/tables/info SysTable.Update",
                                      "DELETE /api/v1/sys/tables/info/:tableId SysTable.Delete",
                                      "GET /api/v1/sys/tables/info/:tableId SysTable.Get",
                                      "GET /api/v1/sys/tables/info SysTable.GetSysTablesInfo",
                                      "GET /api/v1/server-monitor ServerMonitor.ServerInfo",
                                  }));
}

// Mounts the tools tree with a check that turns away requests without claims, then calls routes
// with and without them to see which ones the check guards.
TEST(ToolsTree, OnlyTheServerMonitorNeedsAToken) {
  JwtMiddleware refusing = checking_middleware();
  // Replaces only the token check; the login and refresh handlers stay as they were.
  refusing.MiddlewareFunc = platform::http::Handler("refuse-without-claims", [](Context& c) {
    if (c.GetHeader("X-Claims").empty()) {
      c.Json(200, boost::json::object{{"code", 401}});
      // Abort keeps the handlers behind the check from running; without it the monitor would still
      // be called after the refusal was written.
      return c.Abort();
    }
    c.Set(std::string(common::middleware::kJwtPayloadKey), boost::json::parse(c.GetHeader("X-Claims")).as_object());
  });
  Engine e(platform::http::Mode::kRelease);
  common::route_tree::Mount(e, app::other::router::Routes(shared().runtime), refusing);
  // The refusal has HTTP status 200 and its 401 is in the body, so the body is what has to be
  // compared.
  EXPECT_EQ(serve(e, "/api/v1/server-monitor").body, R"({"code":401})");
  // Finding the report's location key shows that the request got past the check to the monitor's
  // handler.
  EXPECT_NE(serve(e, "/api/v1/server-monitor", R"({"rolekey":"admin"})").body.find("\"location\":\"Aliyun\""),
            std::string::npos);
  auto health = serve(e, "/api/v1/health");
  EXPECT_EQ(health.status, 200);
  // The health route answers with its status alone and needs no claims.
  EXPECT_EQ(health.body, "");
  // The metrics are Prometheus text, where each metric has a "# TYPE" line; finding one is enough,
  // as the values change from run to run.
  EXPECT_NE(serve(e, "/api/v1/metrics").body.find("# TYPE process_cpu_seconds_total counter"), std::string::npos);
  // Only the refusal is ruled out here; what the captcha route answers is not checked.
  EXPECT_NE(serve(e, "/api/v1/captcha").body, R"({"code":401})");
}
