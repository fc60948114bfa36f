// The role check on routes of a router, with the access-policy engine of
// the process registered for every host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/database/database.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/middleware/auth/auth.h"
#include "common/middleware/auth/permission.h"
#include "common/middleware/middleware.h"
#include "own_services.h"
#include "platform/http/router.h"
#include "platform/log/log.h"
#include "platform/redis/redis.h"
#include "wait.h"

namespace {

namespace http = platform::http;
namespace mw = common::middleware;
using platform::policy::Rule;
using namespace std::chrono_literals;

// Rules sit in a public vector, so a test can change the table behind the engine's back. The
// engine learns of such a change only at its next LoadPolicy.
class MemoryStore : public platform::policy::Store {
 public:
  std::vector<Rule> rules;
  std::string failure;  // when not empty, what every load fails with
  platform::Result<std::vector<Rule>> LoadAll() override {
    // The failure wins over the rules: while it is set, a load yields an error even if the vector
    // is filled.
    if (!failure.empty()) return std::unexpected(failure);
    return rules;
  }
  platform::Result<void> AddAll(const std::vector<Rule>& r) override {
    rules.insert(rules.end(), r.begin(), r.end());
    return {};
  }
  platform::Result<void> RemoveBySubject(const std::string&) override { return {}; }
};

// Compared as a whole body, so key order and wording count. The 403 stands only in the envelope;
// the HTTP status of a refusal is still 200.
constexpr std::string_view kRefused = R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})";

// The store starts empty, so until a test fills it and loads again, a request can pass only by the
// admin name or the exclusion list.
class RoleCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<MemoryStore>();
    engine_ = std::make_shared<platform::policy::Engine>(store_);
    ASSERT_TRUE(engine_->LoadPolicy());
    // Requests come with the host "console.test", which has no entry of its own; the "*" entry is
    // the one that serves them.
    runtime_.SetCasbin("*", engine_);
    // As in the server's chain, the database step hands the host's engine on.
    router_.Use(http::Handler("WithContextDb", [this](http::Context& c) { mw::WithContextDb(runtime_, c); }));
    // Claims from the test's header stand for the verified token.
    auto g = router_.Group("/api/v1",
                           http::Handler("claims",
                                         [](http::Context& c) {
                                           // GetHeader gives an empty text both for a missing
                                           // header and for a blank one; FindHeader tells them
                                           // apart. An empty role therefore still yields claims,
                                           // with an empty rolekey, while no header yields no
                                           // claims at all.
                                           if (auto t = c.GetHeader("X-Role"); !t.empty() || c.FindHeader("X-Role"))
                                             c.Set(std::string(mw::kJwtPayloadKey), mw::Claims{{"rolekey", t}});
                                         }),
                           mw::AuthCheckRole());
    auto ok = [](http::Context& c) { c.String(200, "text/plain", "ok"); };
    g.GET("/sys-user/:id", ok);
    g.GET("/sys-user", ok);
    g.DELETE("/sys-user/:id", ok);
    g.GET("/roleDeptTreeselect/:roleId", ok);
    // The same path is registered under PUT and POST so that a test can show that the method takes
    // part in the exclusion.
    g.PUT("/user/pwd/set", ok);
    g.POST("/user/pwd/set", ok);
    // A route that carries the role check without any token check.
    router_.Group("/bare", http::Handler("recovery", mw::CustomError), mw::AuthCheckRole()).GET("/x", ok);
  }

  // Runs one request through the router in memory, without a socket, and returns the body. With
  // nullopt the role header is left out, which is not the same as sending it empty.
  std::string call(const std::string& method, const std::string& target, std::optional<std::string> role) {
    http::Request r;
    r.method = method;
    r.target = target;
    r.headers.emplace_back("Host", "console.test");
    if (role) r.headers.emplace_back("X-Role", *role);
    http::Context c(std::move(r));
    router_.ServeHTTP(c);
    // Holds for refusals and recovered failures too, so callers tell the outcomes apart by the
    // body alone.
    EXPECT_EQ(c.StatusCode(), 200) << target;
    return c.GetResponse().body;
  }

  common::global::Runtime runtime_;
  std::shared_ptr<MemoryStore> store_;
  std::shared_ptr<platform::policy::Engine> engine_;
  http::Engine router_{http::Mode::kRelease};
};

TEST_F(RoleCheck, AdminPassesByNameOnlyWhenExact) {
  EXPECT_EQ(call("GET", "/api/v1/sys-user", "admin"), "ok");
  // The name is neither trimmed nor folded to lower case. The store has no rules here, so a near
  // miss cannot pass by policy instead.
  for (const char* other : {"Admin", "admin ", "", "editor"})
    EXPECT_EQ(call("GET", "/api/v1/sys-user", other), kRefused) << other;
}

TEST_F(RoleCheck, ExclusionListLetsEveryRolePass) {
  // No policy is loaded, so the pass comes from the list. The id 7 fits the route's parameter and
  // the query takes no part in the match.
  EXPECT_EQ(call("GET", "/api/v1/roleDeptTreeselect/7?x=1", "editor"), "ok");
  EXPECT_EQ(call("PUT", "/api/v1/user/pwd/set", "editor"), "ok");
  EXPECT_EQ(call("POST", "/api/v1/user/pwd/set", "editor"), kRefused);
}

TEST_F(RoleCheck, PoliciesDecideAfterTheyAreLoaded) {
  // This changes the store alone; the engine goes on answering from the empty set loaded in SetUp.
  // The "*" of the second rule stands in the method's place and covers the GET below.
  store_->rules = {{"editor", "/api/v1/sys-user/:id", "GET"}, {"ops", "/api/v1/sys-user", "*"}};
  EXPECT_EQ(call("GET", "/api/v1/sys-user/7", "editor"), kRefused);  // not loaded yet
  ASSERT_TRUE(engine_->LoadPolicy());
  EXPECT_EQ(call("GET", "/api/v1/sys-user/7", "editor"), "ok");
  // The rule's ":id" needs a segment: "/sys-user/7" fits it, "/sys-user" does not.
  EXPECT_EQ(call("GET", "/api/v1/sys-user", "editor"), kRefused);
  EXPECT_EQ(call("DELETE", "/api/v1/sys-user/7", "editor"), kRefused);
  EXPECT_EQ(call("GET", "/api/v1/sys-user", "ops"), "ok");
}

TEST_F(RoleCheck, WithoutClaimsTheRecoveryStepAnswers) {
  // The role check fails for want of claims, and the recovery step placed before it in the group
  // turns that into an envelope. Were their order reversed, nothing in the group would catch the
  // failure.
  const std::string body = call("GET", "/bare/x", std::nullopt);
  EXPECT_NE(body.find("\"code\":500"), std::string::npos) << body;
}

// Engines watching "/casbin" of a Redis of the test's own, with notices sent
// to it: the count of subscribers is then the test's alone.
class PolicyChangeNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(own_redis_.Start()) << "redis-server did not start";
    const std::string addr = own_redis_.addr();
    auto s = std::make_shared<common::global::Settings>();
    // The Redis options must exist before Addr is written through them on the next line.
    s->Cache.Redis = common::global::RedisConnectOptions{};
    s->Cache.Redis->Addr = addr;
    settings_ = s;
    auto client = platform::redis::Client::Connect({.addr = addr});
    ASSERT_TRUE(client) << "the test Redis does not answer at " << addr << ": " << client.error().message;
    redis_ = *client;
  }

  int subscribers() {
    // Redis answers with the channel's name followed by its count, so one channel gives two
    // elements and the number is the second.
    auto r = redis_->Do({"PUBSUB", "NUMSUB", "/casbin"});
    EXPECT_TRUE(r && r->elements.size() == 2);
    return r && r->elements.size() == 2 ? static_cast<int>(r->elements[1].integer) : 0;
  }
  // The subscription is made in the background: waits until it is.
  void Watch(std::shared_ptr<platform::policy::Engine> engine, const platform::log::Logger& log = {}) {
    // Taken before watching starts, so the wait looks for a rise and not for a fixed number.
    const int before = subscribers();
    common::database::WatchPolicyChanges(std::move(engine), *settings_, log, access_);
    // Redis does not keep published messages for later subscribers: a notice sent before the
    // subscription stands would be lost and the test would wait in vain.
    testsupport::WaitUntil([&] { return subscribers() > before; }, 5s, 50ms);
    ASSERT_GT(subscribers(), before);
  }
  void Publish(const std::string& notice) { ASSERT_TRUE(redis_->Do({"PUBLISH", "/casbin", notice})); }

  testsupport::OwnRedis own_redis_;
  std::shared_ptr<const common::global::Settings> settings_;
  std::shared_ptr<platform::redis::Client> redis_;
  std::shared_ptr<common::global::AccessGeneration> access_ = std::make_shared<common::global::AccessGeneration>();
};

TEST_F(PolicyChangeNotices, APublishOnTheChannelReloads) {
  auto store = std::make_shared<MemoryStore>();
  auto engine = std::make_shared<platform::policy::Engine>(store);
  Watch(engine);
  // Filled only after the subscription stands, so a load made while watching began would have
  // found nothing; the notice has to cause the one that finds this rule.
  store->rules = {{"editor", "/x", "GET"}};
  Publish("x");
  // An error from Enforce counts as "not yet" and the polling goes on.
  EXPECT_TRUE(
      testsupport::WaitUntil([&] { return engine->Enforce("editor", "/x", "GET").value_or(false); }, 10s, 100ms));
}

TEST_F(PolicyChangeNotices, EachNoticeIsLoggedOnOneLineAndSoIsAFailedReload) {
  const auto dir = std::filesystem::temp_directory_path() / ("casbin-notices-" + std::to_string(::getpid()));
  auto out = std::make_shared<platform::log::Output>();
  ASSERT_TRUE(out->Setup({"", dir.string(), "info", "file", 1024}));
  auto log_lines = [&] {
    std::vector<std::string> lines;
    // Opened anew at each call, so a polling caller sees lines added since the last look. A file
    // that is not there gives no lines.
    std::ifstream in(dir / "brandel.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  // Waits (at most 10 s from now) for a line that holds `text`.
  auto logged = [&](const std::string& text) {
    return testsupport::WaitUntil(
        [&] {
          for (const auto& line : log_lines())
            if (line.find(text) != std::string::npos) return true;
          return false;
        },
        10s);
  };
  auto store = std::make_shared<MemoryStore>();
  store->failure = "the policy table is gone";
  // Engine and watcher write to the same output, so lines from either would show up in the checks
  // below.
  Watch(std::make_shared<platform::policy::Engine>(store, out->Log()), out->Log());

  Publish("first notice");
  EXPECT_TRUE(logged("casbin updateCallback msg: first notice"));
  EXPECT_TRUE(logged("casbin LoadPolicy err: the policy table is gone"));
  // A line break in a notice cannot start a line of its own.
  Publish("second\nERROR forged line");
  // In the raw string, \n is a backslash and a letter: the break is expected in escaped form
  // within the notice's own line.
  EXPECT_TRUE(logged(R"(casbin updateCallback msg: second\nERROR forged line)"));
  // Has to come before the counts, or lines still in the buffer would be missed.
  ASSERT_TRUE(out->Setup({"", "", "info", "", 0}));  // flushes and closes the file
  int forged = 0;
  for (const auto& line : log_lines()) forged += line.find("forged line") != std::string::npos;
  // Exactly one: the notice is neither dropped nor written twice.
  EXPECT_EQ(forged, 1);
  for (const auto& line : log_lines()) {
    EXPECT_EQ(line.find("rbac_model or policy init error"), std::string::npos) << line;
    EXPECT_FALSE(line.starts_with("ERROR forged")) << line;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
