// The running server through outages of its services, on a MariaDB and a
// Redis of the test's own: access policies that every instance comes back
// to by itself after a Redis or database outage, connections that a
// database restart closed, and a frozen database whose statements end at the
// data source's read limit.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "harness.h"
#include "own_services.h"
#include "platform/sql/database.h"
#include "wait.h"

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

// The answer's "code" (0 when there is no answer or none in it).
int64_t code_of(const std::optional<e2e::HttpResponse>& r) {
  if (!r) return 0;
  boost::system::error_code ec;
  auto v = boost::json::parse(r->body, ec);
  const auto* code = !ec && v.is_object() ? v.as_object().if_contains("code") : nullptr;
  return code && code->is_int64() ? code->as_int64() : 0;
}

class OwnServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Start()) << db_.Log();
    ASSERT_TRUE(e2e::Migrate("mysql", source()));
  }

  virtual std::string source() const { return db_.Source(); }

  // A server on the own database, logging at level info.
  std::unique_ptr<e2e::BrandelServer> start_server(const std::string& extra = {}, bool enableddb = false) {
    e2e::BrandelServer::Options o;
    o.port = e2e::FreePort();
    o.settings = e2e::DefaultSettingsOn("mysql", source(), o.port, "dev", extra);
    o.settings.replace(o.settings.find("level: warn"), 11, "level: info");
    if (enableddb) o.settings.replace(o.settings.find("enableddb: false"), 16, "enableddb: true");
    auto server = std::make_unique<e2e::BrandelServer>(std::move(o));
    EXPECT_TRUE(server->Start()) << server->Out() << server->Err();
    return server;
  }

  // Runs `statement` on a connection of its own (none is kept, so a
  // restart of the server cannot leave the test a closed one); `on_row`
  // sees the first column of each row as text.
  void sql(const std::string& statement, const std::function<void(std::string)>& on_row = {}) {
    platform::sql::OpenOptions o;
    o.source = db_.Source();
    o.log_level = platform::sql::LogLevel::kSilent;
    auto db = platform::sql::Database::Open(o);
    ASSERT_TRUE(db) << db.error().message;
    auto r = (*db)->Raw({statement}, [&](const platform::sql::Row& row) {
      if (on_row) on_row(row.Text(0));
    });
    ASSERT_TRUE(r) << statement << ": " << r.error().message;
  }
  std::string scalar(const std::string& query) {
    std::string out;
    sql(query, [&](std::string v) {
      if (out.empty()) out = std::move(v);
    });
    return out;
  }

  testsupport::OwnMariaDb db_;
};

// Two instances on one console database and one cache Redis, and a role
// "editor" whose menu leads to GET /api/v1/post.
class PoliciesAcrossInstances : public OwnServices {
 protected:
  void SetUp() override {
    OwnServices::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(redis_.Start());
    sql("INSERT INTO sys_api (id, handle, title, path, action, type, created_at, updated_at) VALUES "
        "(901, 'SysPost.GetPage', 'posts', '/api/v1/post', 'GET', '', NOW(), NOW())");
    sql("INSERT INTO sys_menu (menu_id, menu_name, title, paths, menu_type, permission, parent_id, no_cache, sort, "
        "visible, is_frame, create_by, update_by, created_at, updated_at) VALUES (801, 'm801', 'm801', '/0/801', "
        "'C', 'perm:801', 0, FALSE, 0, '0', '0', 1, 1, NOW(), NOW())");
    sql("INSERT INTO sys_menu_api_rule (sys_menu_menu_id, sys_api_id) VALUES (801, 901)");
    const std::string cache = "  cache: {redis: {addr: '" + redis_.addr() + "'}}\n";
    a_ = start_server(cache);
    b_ = start_server(cache);
    ASSERT_FALSE(HasFailure());
    // Each subscribes in the background: it listens once it logs a notice.
    for (auto* s : {a_.get(), b_.get()}) {
      bool listening = false;
      for (int i = 0; i < 30 && !listening; ++i) {
        redis_.Command("PUBLISH /casbin listening");
        listening = WaitUntil(
            [&] { return s->Out().find("casbin updateCallback msg: listening") != std::string::npos; }, 1s, 20ms);
      }
      ASSERT_TRUE(listening) << s->Out() << s->Err();
    }
    auto made = role_call(*a_, "POST", "/api/v1/role", R"({"roleName":"E","roleKey":"editor","menuIds":[801]})");
    ASSERT_EQ(testsupport::Msg(made), "创建成功") << made;
    const std::string role_id = scalar("SELECT role_id FROM sys_role WHERE role_key = 'editor'");
    role_ = "/api/v1/role/" + role_id;
    sql("INSERT INTO sys_user (username, role_id, dept_id, status, created_at, updated_at) VALUES ('editor', " +
        role_id + ", 0, '2', NOW(), NOW())");
    editor_token_ = e2e::Console::TokenFor(std::stoll(scalar("SELECT user_id FROM sys_user WHERE username = 'editor'")),
                                           "editor", std::stoll(role_id));
    ASSERT_TRUE(both_answer(200, 5s)) << a_->Out() << b_->Out();
  }

  static boost::json::value role_call(e2e::BrandelServer& on, const std::string& method, const std::string& target,
                                      const std::string& body) {
    auto r = e2e::Call(on.port(), method, target,
                       {{"Authorization", "Bearer " + e2e::TestToken(1)}, {"Content-Type", "application/json"}}, body);
    if (!r) return nullptr;
    boost::system::error_code ec;
    auto v = boost::json::parse(r->body, ec);
    return ec ? boost::json::value(r->body) : v;
  }
  // Takes the posts menu from the editor role, through `on`.
  void take_posts_menu(e2e::BrandelServer& on) {
    auto changed = role_call(on, "PUT", role_, R"({"roleName":"E","roleKey":"editor","menuIds":[]})");
    ASSERT_EQ(testsupport::Msg(changed), "更新成功") << changed << on.Out();
  }
  // The code of GET /api/v1/post on `on` for a user of role editor.
  int64_t posts_code(e2e::BrandelServer& on) const {
    return code_of(e2e::Call(on.port(), "GET", "/api/v1/post", {{"Authorization", "Bearer " + editor_token_}}));
  }
  bool both_answer(int64_t code, std::chrono::milliseconds within) {
    return WaitUntil([&] { return posts_code(*a_) == code && posts_code(*b_) == code; }, within, 50ms);
  }

  testsupport::OwnRedis redis_;
  std::unique_ptr<e2e::BrandelServer> a_, b_;
  std::string role_;
  std::string editor_token_;  // of a user of role editor
};

// A notice published while Redis was down never arrives: the instance
// reloads when it subscribes again.
TEST_F(PoliciesAcrossInstances, AChangeMadeWhileRedisWasDownReachesTheOtherOnceRedisIsBack) {
  redis_.Stop();
  take_posts_menu(*b_);
  EXPECT_EQ(posts_code(*b_), 403);
  EXPECT_EQ(posts_code(*a_), 200) << "the other instance heard of the change without Redis";

  ASSERT_TRUE(redis_.Start());
  EXPECT_TRUE(WaitUntil([&] { return posts_code(*a_) == 403; }, 5s, 50ms)) << a_->Out();
}

// The connections that a restart closed are not used, so a change made
// just after it is applied by both.
TEST_F(PoliciesAcrossInstances, AChangeMadeAfterADatabaseRestartReachesBoth) {
  db_.Stop();
  ASSERT_TRUE(db_.Start()) << db_.Log();
  take_posts_menu(*b_);
  EXPECT_EQ(posts_code(*b_), 403);
  EXPECT_TRUE(WaitUntil([&] { return posts_code(*a_) == 403; }, 5s, 50ms)) << a_->Out();
}

// A reload that fails because the database is down is tried again until it
// succeeds: no other notice comes.
TEST_F(PoliciesAcrossInstances, AReloadThatFailedWhileTheDatabaseWasDownIsTriedAgain) {
  sql("DELETE FROM sys_casbin_rule WHERE v0 = 'editor'");
  db_.Stop();
  redis_.Command("PUBLISH /casbin changed");
  for (auto* s : {a_.get(), b_.get()})
    ASSERT_TRUE(WaitUntil([&] { return s->Out().find("casbin LoadPolicy err: ") != std::string::npos; }, 10s))
        << s->Out();

  ASSERT_TRUE(db_.Start()) << db_.Log();
  EXPECT_TRUE(both_answer(403, 5s)) << a_->Out() << b_->Out();
}

// What a client sees of one request: status, code and message.
std::string seen(const std::optional<e2e::HttpResponse>& r) {
  if (!r) return "no answer";
  boost::system::error_code ec;
  auto v = boost::json::parse(r->body, ec);
  return std::to_string(r->status) + " " + std::to_string(code_of(r)) + " " + (ec ? "" : testsupport::Msg(v));
}

using DatabaseRestart = OwnServices;

// The server closes every connection the pool held; requests and logins
// after the restart answer as before it, and no login is stored as failed.
TEST_F(DatabaseRestart, RequestsAndLoginsAnswerAsBefore) {
  auto server = start_server({}, /*enableddb=*/true);
  ASSERT_FALSE(HasFailure());
  const e2e::HeaderList admin = {{"Authorization", "Bearer " + e2e::TestToken(1)}};
  const std::string login =
      std::string(R"({"username":"admin","password":")") + e2e::kAdminPassword + R"(","code":"0","uuid":"outage"})";
  auto round = [&] {
    std::vector<std::string> answers;
    for (int i = 0; i < 30; ++i)
      answers.push_back(seen(e2e::Call(server->port(), "GET", i % 3 ? "/api/v1/post" : "/api/v1/role/1", admin)));
    for (int i = 0; i < 9; ++i)
      answers.push_back(
          seen(e2e::Call(server->port(), "POST", "/api/v1/login", {{"Content-Type", "application/json"}}, login)));
    return answers;
  };
  // Requests at once leave several connections idle in the pool.
  std::vector<std::thread> burst;
  for (int i = 0; i < 8; ++i)
    burst.emplace_back([&] { (void)e2e::Call(server->port(), "GET", "/api/v1/post", admin); });
  for (auto& t : burst) t.join();
  const auto before = round();
  ASSERT_EQ(before.back(), "200 200 ") << server->Out();
  // The login rows are written in the background: none may be on its way
  // while the server stops, not even the answer to a row already stored (a
  // write whose answer is lost is written again).
  ASSERT_TRUE(WaitUntil(
      [&] {
        return scalar("SELECT COUNT(*) FROM sys_login_log") == "9" &&
               scalar(
                   "SELECT COUNT(*) FROM information_schema.processlist WHERE command <> 'Sleep' AND "
                   "command <> 'Daemon' AND id <> CONNECTION_ID()") == "0";
      },
      15s));

  db_.Stop();
  ASSERT_TRUE(db_.Start()) << db_.Log();
  EXPECT_EQ(round(), before) << server->Out();

  auto rows = [&] {
    std::string out;
    sql("SELECT CONCAT(id, ' ', status, ' ', msg, ' ', login_time, ' ', created_at) FROM sys_login_log ORDER BY id",
        [&](std::string row) { out += row + "\n"; });
    return out;
  };
  ASSERT_TRUE(WaitUntil([&] { return scalar("SELECT COUNT(*) FROM sys_login_log") == "18"; }, 15s))
      << rows() << server->Out();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys_login_log WHERE status <> '2'"), "0") << rows();
}

// A source whose statements may wait one second for the server.
class FrozenDatabase : public OwnServices {
 protected:
  std::string source() const override {
    return db_.Source("charset=utf8mb4&parseTime=True&loc=Local&timeout=1000ms&readTimeout=1s&writeTimeout=1s");
  }
  void TearDown() override { db_.Thaw(); }
};

// Requests in flight while the database does not answer end with the
// area's failure while it is still frozen; once it answers again, so do
// the requests: no connection that timed out went back to the pool.
TEST_F(FrozenDatabase, RequestsEndAtTheReadLimitAndTheNextOnesAnswerOnceItIsBack) {
  auto server = start_server();
  ASSERT_FALSE(HasFailure());
  const e2e::HeaderList admin = {{"Authorization", "Bearer " + e2e::TestToken(1)}};
  auto posts = [&] { return seen(e2e::Call(server->port(), "GET", "/api/v1/post", admin)); };
  ASSERT_EQ(posts(), "200 200 查询成功") << server->Out();

  db_.Freeze();
  std::vector<std::string> frozen(3);
  std::vector<std::thread> in_flight;
  for (auto& answer : frozen) in_flight.emplace_back([&] { answer = posts(); });
  for (auto& t : in_flight) t.join();
  for (const auto& answer : frozen) EXPECT_EQ(answer, "200 500 查询失败") << server->Out();

  db_.Thaw();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(posts(), "200 200 查询成功") << i << server->Out();
}

// A console database stopped under a running server: the token check goes
// by what it read of a token's user before, and refuses to guess about a
// user it never read.
class TokensThroughAnOutage : public OwnServices {};

TEST_F(TokensThroughAnOutage, AUserReadBeforeStandsAndOneNeverReadIsAnsweredAsUncheckable) {
  auto server = start_server();
  const auto monitor = [&](const std::string& token) {
    return code_of(e2e::Call(server->port(), "GET", "/api/v1/server-monitor?token=" + token));
  };
  ASSERT_EQ(monitor(e2e::TestToken(1)), 200);
  db_.Stop();
  // Past the age of what was read, the read is tried again, fails, and the
  // last read serves.
  bool stood = true;
  const bool tried = WaitUntil(
      [&] {
        stood = monitor(e2e::TestToken(1)) == 200 && stood;
        return (server->Out() + server->Err()).find("the last read serves") != std::string::npos;
      },
      10s, 100ms);
  EXPECT_TRUE(tried) << server->Out() << server->Err();
  EXPECT_TRUE(stood);
  auto never = e2e::Call(server->port(), "GET", "/api/v1/server-monitor?token=" + e2e::TestToken(7));
  ASSERT_TRUE(never);
  EXPECT_EQ(never->body, R"({"code":500,"msg":"the token's user could not be checked, try again later"})");
  ASSERT_TRUE(db_.Start()) << db_.Log();
  // Back, the user 7 that no row has is refused as no longer valid.
  EXPECT_TRUE(WaitUntil([&] { return monitor(e2e::TestToken(7)) == 401; }, 10s, 50ms)) << server->Err();
  EXPECT_EQ(monitor(e2e::TestToken(1)), 200);
}

}  // namespace
