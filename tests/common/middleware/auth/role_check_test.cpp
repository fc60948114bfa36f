// The role check on routes of a router, with the access-policy engine of
// the process registered for every host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/database/database.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/middleware/auth/auth.h"
#include "common/middleware/auth/permission.h"
#include "common/middleware/middleware.h"
#include "platform/http/router.h"
#include "wait.h"

namespace {

namespace http = platform::http;
namespace mw = common::middleware;
using platform::policy::Rule;
using namespace std::chrono_literals;

class MemoryStore : public platform::policy::Store {
 public:
  std::vector<Rule> rules;
  std::expected<std::vector<Rule>, std::string> LoadAll() override { return rules; }
  std::expected<void, std::string> AddAll(const std::vector<Rule>& r) override {
    rules.insert(rules.end(), r.begin(), r.end());
    return {};
  }
  std::expected<void, std::string> RemoveBySubject(const std::string&) override { return {}; }
};

constexpr std::string_view kRefused = R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})";

class RoleCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<MemoryStore>();
    engine_ = std::make_shared<platform::policy::Engine>(store_);
    ASSERT_TRUE(engine_->LoadPolicy());
    common::global::Runtime::Instance().SetCasbin("*", engine_);
    http::Engine::SetMode(http::Mode::kRelease);
    // Claims from the test's header stand for the verified token.
    auto g = router_.Group("/api/v1",
                           http::Handler("claims",
                                         [](http::Context& c) {
                                           if (auto t = c.GetHeader("X-Role"); !t.empty() || c.FindHeader("X-Role"))
                                             c.Set(std::string(mw::kJwtPayloadKey), mw::Claims{{"rolekey", t}});
                                         }),
                           mw::AuthCheckRole());
    auto ok = [](http::Context& c) { c.String(200, "text/plain", "ok"); };
    g.GET("/sys-user/:id", ok);
    g.GET("/sys-user", ok);
    g.DELETE("/sys-user/:id", ok);
    g.GET("/roleDeptTreeselect/:roleId", ok);
    g.PUT("/user/pwd/set", ok);
    g.POST("/user/pwd/set", ok);
    // A route that carries the role check without any token check.
    router_.Group("/bare", http::Handler("recovery", mw::CustomError), mw::AuthCheckRole()).GET("/x", ok);
  }

  std::string call(const std::string& method, const std::string& target, std::optional<std::string> role) {
    http::Request r;
    r.method = method;
    r.target = target;
    r.headers.emplace_back("Host", "console.test");
    if (role) r.headers.emplace_back("X-Role", *role);
    http::Context c(std::move(r));
    router_.ServeHTTP(c);
    EXPECT_EQ(c.StatusCode(), 200) << target;
    return c.GetResponse().body;
  }

  std::shared_ptr<MemoryStore> store_;
  std::shared_ptr<platform::policy::Engine> engine_;
  http::Engine router_;
};

TEST_F(RoleCheck, AdminPassesByNameOnlyWhenExact) {
  EXPECT_EQ(call("GET", "/api/v1/sys-user", "admin"), "ok");
  for (const char* other : {"Admin", "admin ", "", "editor"})
    EXPECT_EQ(call("GET", "/api/v1/sys-user", other), kRefused) << other;
}

TEST_F(RoleCheck, ExclusionListLetsEveryRolePass) {
  EXPECT_EQ(call("GET", "/api/v1/roleDeptTreeselect/7?x=1", "editor"), "ok");
  EXPECT_EQ(call("PUT", "/api/v1/user/pwd/set", "editor"), "ok");
  EXPECT_EQ(call("POST", "/api/v1/user/pwd/set", "editor"), kRefused);
}

TEST_F(RoleCheck, PoliciesDecideAfterTheyAreLoaded) {
  store_->rules = {{"editor", "/api/v1/sys-user/:id", "GET"}, {"ops", "/api/v1/sys-user", "*"}};
  EXPECT_EQ(call("GET", "/api/v1/sys-user/7", "editor"), kRefused);  // not loaded yet
  ASSERT_TRUE(engine_->LoadPolicy());
  EXPECT_EQ(call("GET", "/api/v1/sys-user/7", "editor"), "ok");
  EXPECT_EQ(call("GET", "/api/v1/sys-user", "editor"), kRefused);
  EXPECT_EQ(call("DELETE", "/api/v1/sys-user/7", "editor"), kRefused);
  EXPECT_EQ(call("GET", "/api/v1/sys-user", "ops"), "ok");
}

TEST_F(RoleCheck, WithoutClaimsTheRecoveryStepAnswers) {
  const std::string body = call("GET", "/bare/x", std::nullopt);
  EXPECT_NE(body.find("\"code\":500"), std::string::npos) << body;
}

TEST(PolicyChangeNotices, APublishOnTheChannelReloadsWithinASecond) {
  const char* addr = std::getenv("BRANDEL_REDIS_ADDR");
  ASSERT_TRUE(addr && *addr) << "BRANDEL_REDIS_ADDR is not set: run eval \"$(scripts/services start)\" first";
  auto s = std::make_shared<common::global::Settings>();
  s->Cache.Redis = common::global::RedisConnectOptions{};
  s->Cache.Redis->Addr = addr;
  common::global::SwapSettings(s);
  const std::string port = std::string(addr).substr(std::string(addr).find(':') + 1);
  auto subscribers = [&] {
    FILE* p = ::popen(("redis-cli -p " + port + " PUBSUB NUMSUB /casbin").c_str(), "r");
    char buf[128] = {};
    std::string out(buf, p ? std::fread(buf, 1, sizeof buf - 1, p) : 0);
    if (p) ::pclose(p);
    return std::atoi(out.substr(out.find('\n') + 1).c_str());
  };
  const int before = subscribers();
  auto store = std::make_shared<MemoryStore>();
  auto engine = std::make_shared<platform::policy::Engine>(store);
  common::database::WatchPolicyChanges(engine);
  // The subscription is made in the background; then one notice reloads.
  testsupport::WaitUntil([&] { return subscribers() > before; }, 5s, 50ms);
  store->rules = {{"editor", "/x", "GET"}};
  ASSERT_EQ(std::system(("redis-cli -p " + port + " PUBLISH /casbin x >/dev/null").c_str()), 0);
  EXPECT_TRUE(
      testsupport::WaitUntil([&] { return engine->Enforce("editor", "/x", "GET").value_or(false); }, 1s, 100ms));
}

}  // namespace
