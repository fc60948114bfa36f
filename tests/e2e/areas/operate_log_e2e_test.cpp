// The operation log's rows in "operate_logs", written by the running server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "harness.h"
#include "platform/sql/database.h"
#include "platform/sql/dialect.h"
#include "scratch_db.h"
#include "tcp_proxy.h"

namespace {

using e2e::BrandelServer;
using namespace std::chrono_literals;

constexpr const char* kOperateLogs =
    "CREATE TABLE operate_logs (uid INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, `OperateRole` VARCHAR(128), "
    "`OperateIP` VARCHAR(128), `ReqUrl` VARCHAR(1024), `OperateTime` BIGINT, `StatusCode` INT, `Content` LONGTEXT)";

class OperateLogE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Exec(kOperateLogs);
    // What the token check reads of TestToken(1): its user and role.
    db_.Exec(
        "CREATE TABLE sys_user (user_id BIGINT PRIMARY KEY, status VARCHAR(4), role_id BIGINT, dept_id BIGINT, "
        "nick_name VARCHAR(128), deleted_at DATETIME NULL)");
    db_.Exec(
        "CREATE TABLE sys_role (role_id BIGINT PRIMARY KEY, role_key VARCHAR(128), status VARCHAR(4), "
        "data_scope VARCHAR(128), deleted_at DATETIME NULL)");
    db_.Exec("INSERT INTO sys_user VALUES (1, '2', 1, 1, 'admin', NULL)");
    db_.Exec("INSERT INTO sys_role VALUES (1, 'admin', '2', '1', NULL)");
    BrandelServer::Options o;
    o.port = e2e::FreePort();
    o.settings = e2e::DefaultSettingsOn(db_, o.port, "dev", "");
    o.settings.replace(o.settings.find("enableddb: false"), 16, "enableddb: true");
    server_ = std::make_unique<BrandelServer>(std::move(o));
    ASSERT_TRUE(server_->Start()) << server_->Err() << server_->Out();
  }
  // Rows as "StatusCode|OperateRole|ReqUrl|Content", once there are
  // `count` of them: a row is written after its answer has left.
  std::vector<std::string> rows(std::size_t count) {
    std::vector<std::string> out;
    testsupport::WaitUntil(
        [&] {
          out.clear();
          for (const auto& r : db_.Rows("SELECT CAST(`StatusCode` AS CHAR), `OperateRole`, `ReqUrl`, `Content` FROM "
                                        "operate_logs ORDER BY uid"))
            out.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3]);
          return out.size() >= count;
        },
        10s);
    return out;
  }

  testsupport::ScratchDatabase db_{platform::sql::Dialect::kMysql, "brandel_operlog"};
  std::unique_ptr<BrandelServer> server_;
};

TEST_F(OperateLogE2E, EveryRecordedRequestLeavesOneMaskedRow) {
  const auto port = server_->port();
  const e2e::HeaderList json = {{"Content-Type", "application/json"}};
  const e2e::HeaderList form = {{"Content-Type", "application/x-www-form-urlencoded"}};
  ASSERT_TRUE(e2e::Call(port, "PUT", "/api/v1/no-such", json, R"({"oldPassword":"a","newPassword":"b","x":1.0})"));
  ASSERT_TRUE(e2e::Call(port, "POST", "/api/v1/no-such", form, "user=a&Password=b"));
  // Refused by the token check: HTTP 200, no role.
  ASSERT_TRUE(e2e::Call(port, "GET", "/api/v1/server-monitor?token=abc"));
  ASSERT_TRUE(e2e::Call(port, "PATCH", "/api/v1/no-such", json, R"({"password":"p"})"));
  // A query or path text that names the login decides nothing.
  ASSERT_TRUE(e2e::Call(port, "DELETE", "/api/v1/sys-user?x=login"));  // refused by the token check
  // The login and logout routes stay out.
  ASSERT_TRUE(e2e::Call(port, "POST", "/api/v1/logout"));
  ASSERT_TRUE(e2e::Call(port, "POST", "/api/v1/login", json, R"({"username":"a","password":"b"})"));
  ASSERT_TRUE(e2e::Call(port, "OPTIONS", "/api/v1/no-such"));

  EXPECT_EQ(rows(5), (std::vector<std::string>{
                         R"(404||/api/v1/no-such|{"oldPassword":"******","newPassword":"******","x":1.0})",
                         "404||/api/v1/no-such|user=a&Password=******",
                         "200||/api/v1/server-monitor?token=******|",
                         "404||/api/v1/no-such|",
                         "200||/api/v1/sys-user?x=login|",
                     }));
  for (const char* secret : {"\"a\",", "Password=b", "token=abc"}) {
    EXPECT_EQ(server_->Out().find(secret), std::string::npos) << secret;
    EXPECT_EQ(server_->Err().find(secret), std::string::npos) << secret;
  }
}

// A websocket connect that the upgrade refuses is recorded with the status
// the client got, not as the 200 of an answer never sent.
TEST_F(OperateLogE2E, RefusedWebsocketUpgradesLeaveTheirStatus) {
  struct Case {
    const char* what;
    e2e::HeaderList headers;
    int status;
  };
  const std::vector<Case> cases{
      {"no upgrade headers", {}, 400},
      {"no key", {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"}}, 400},
      {"no upgrade token",
       {{"Connection", "keep-alive"},
        {"Upgrade", "websocket"},
        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
        {"Sec-WebSocket-Version", "13"}},
       400},
      {"old version",
       {{"Connection", "Upgrade"},
        {"Upgrade", "websocket"},
        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
        {"Sec-WebSocket-Version", "8"}},
       426},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    auto r = e2e::Call(server_->port(), "GET", "/ws/1/chat?token=" + e2e::TestToken(1), c.headers);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    if (c.status == 426) {
      EXPECT_EQ(r->Header("Sec-WebSocket-Version"), "13");
    }
    expected.push_back(std::to_string(c.status) + "|admin|/ws/1/chat?token=******|");
  }
  EXPECT_EQ(rows(cases.size()), expected);
}

TEST_F(OperateLogE2E, CallerAndOverLongTextsStillLeaveTheRow) {
  const auto port = server_->port();
  const std::string long_query(3000, 'q');
  ASSERT_TRUE(e2e::Call(port, "GET", "/api/v1/server-monitor?token=" + e2e::TestToken(1) + "&x=" + long_query));
  const std::string upload(5 * 1024 * 1024, 'u');
  ASSERT_TRUE(
      e2e::Call(port, "POST", "/api/v1/no-such", {{"Content-Type", "multipart/form-data; boundary=x"}}, upload));
  const auto r = rows(2);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].starts_with("200|admin|/api/v1/server-monitor?token=******&x=qqq")) << r[0].substr(0, 80);
  EXPECT_EQ(r[0].size(), std::string("200|admin||").size() + 1024);
  EXPECT_EQ(r[1], "404||/api/v1/no-such|<multipart/form-data body, 5242880 bytes>");
}

// The answer does not wait for its row: with the table locked by another
// transaction the client still gets its answer, and the row follows once
// the lock is gone.
// Holds a lock over the whole (empty) "operate_logs" from another
// connection, so every insert waits until Release (at the latest when the
// holder goes).
class TableLock {
 public:
  explicit TableLock(const std::string& source) {
    auto holder = platform::sql::Database::Open({.source = source});
    EXPECT_TRUE(holder) << holder.error().message;
    if (!holder) return;
    std::promise<void> locked;
    thread_ = std::thread([this, db = *holder, &locked] {
      auto r = db->Transaction([&](platform::sql::Executor& tx) -> platform::sql::Result<void> {
        auto held = tx.Raw({"SELECT uid FROM operate_logs FOR UPDATE"}, [](const platform::sql::Row&) {});
        locked.set_value();
        if (!held) return std::unexpected(held.error());
        released_.get_future().wait();
        return {};
      });
      EXPECT_TRUE(r) << r.error().message;
    });
    locked.get_future().wait();
  }
  ~TableLock() { Release(); }
  void Release() {
    if (!thread_.joinable()) return;
    released_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> released_;
  std::thread thread_;
};

TEST_F(OperateLogE2E, TheAnswerLeavesWhileItsRowWaitsForTheDatabase) {
  TableLock lock(db_.source());

  const auto answer = e2e::Call(server_->port(), "GET", "/api/v1/no-such");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM operate_logs"), "0");  // a plain read does not wait for the lock

  lock.Release();
  EXPECT_EQ(rows(1), std::vector<std::string>{"404||/api/v1/no-such|"});
}

// Requests one after another write their rows in their order, each after
// the one before. Rows waiting for their turn hold no worker: more requests
// than the server has workers are answered while the first row waits for
// the database, and the rows then come in the order of the requests.
TEST_F(OperateLogE2E, RowsWaitingForTheirTurnHoldNoWorkerFromTheAnswers) {
  constexpr int kRequests = 80;  // the server runs 64 workers
  TableLock lock(db_.source());
  std::vector<std::string> expected;
  for (int i = 0; i < kRequests; ++i) {
    const std::string path = "/api/v1/no-such/" + std::to_string(i);
    const auto answer = e2e::Call(server_->port(), "GET", path);
    ASSERT_TRUE(answer) << "request " << i << " was not answered";
    EXPECT_EQ(answer->status, 404);
    expected.push_back("404||" + path + "|");
  }
  lock.Release();
  EXPECT_EQ(rows(kRequests), expected);
}

// Rows still waiting to be written when the server is told to stop go in
// before it exits.
TEST_F(OperateLogE2E, AStopWritesTheRowsOfTheLastAnswers) {
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    const std::string path = "/api/v1/no-such/" + std::to_string(i);
    ASSERT_TRUE(e2e::Call(server_->port(), "GET", path));
    expected.push_back("404||" + path + "|");
  }
  const auto exit = server_->Interrupt();
  EXPECT_EQ(exit.status, 0) << server_->Out();
  EXPECT_EQ(rows(expected.size()), expected);
  EXPECT_EQ(server_->Out().find("operation log rows dropped"), std::string::npos);
}

// A console database that goes down for 20 seconds under a steady load
// (its connections closed, new ones refused, through a proxy of the
// test's own): the rows of both operation logs wait in their writers and
// go in once it is back, so every answered request has its rows, and the
// outage costs one line per table.
class ConsoleDatabaseOutage : public ::testing::TestWithParam<platform::sql::Dialect> {};

TEST_P(ConsoleDatabaseOutage, EveryOperationLogRowIsThereAfterwards) {
  testsupport::ScratchDatabase db(GetParam(), "brandel_oplog_outage");
  ASSERT_TRUE(e2e::Migrate(db));
  testsupport::TcpProxy proxy(db.port());
  BrandelServer::Options o;
  o.port = e2e::FreePort();
  o.settings = e2e::DefaultSettingsOn(db.driver(), db.SourceThrough(proxy.port()), o.port, "dev", "");
  o.settings.replace(o.settings.find("enableddb: false"), 16, "enableddb: true");
  BrandelServer server(std::move(o));
  ASSERT_TRUE(server.Start()) << server.Err() << server.Out();

  // Fifty requests a second: two seconds, the outage's twenty, three more.
  std::set<std::string> answered;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < 50 * 25; ++n) {
    const auto at = start + n * 20ms;
    std::this_thread::sleep_until(at);  // fifty a second
    if (n == 50 * 2) proxy.Cut();
    if (n == 50 * 22) proxy.Resume();
    const std::string target = "/info?n=" + std::to_string(n);
    if (auto r = e2e::Call(server.port(), "GET", target); r && r->status == 200) answered.insert(target);
  }
  ASSERT_GT(answered.size(), 1200u);

  const std::string url = platform::sql::Quote(GetParam(), "ReqUrl");
  auto urls = [&](const std::string& query) {
    std::map<std::string, int> seen;
    for (const auto& row : db.Rows(query)) ++seen[row[0]];
    return seen;
  };
  auto missing = [&](const std::map<std::string, int>& seen) {
    std::size_t n = 0;
    for (const auto& target : answered) n += seen.contains(target) ? 0 : 1;
    return n;
  };
  std::map<std::string, int> operate_logs, sys_opera_log;
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        operate_logs = urls("SELECT " + url + " FROM operate_logs");
        sys_opera_log = urls("SELECT oper_url FROM sys_opera_log");
        return missing(operate_logs) == 0 && missing(sys_opera_log) == 0;
      },
      30s, 200ms))
      << missing(operate_logs) << " operate_logs rows and " << missing(sys_opera_log)
      << " sys_opera_log rows missing of " << answered.size() << "\n"
      << server.Out();
  // A statement that the cut broke may have gone in before it: its rows
  // are written again rather than lost.
  auto repeated = [](const std::map<std::string, int>& seen) {
    std::size_t n = 0;
    for (const auto& [target, times] : seen) n += static_cast<std::size_t>(times - 1);
    return n;
  };
  EXPECT_LE(repeated(operate_logs), 200u);
  EXPECT_LE(repeated(sys_opera_log), 200u);

  const std::string out = server.Out();
  auto lines = [&](const std::string& part) {
    std::size_t n = 0;
    for (auto at = out.find(part); at != std::string::npos; at = out.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(lines("[Error]AddOperateLogToDB INSERT sqlStr err="), 1u) << out;
  EXPECT_EQ(lines("db create error, "), 1u) << out;
  EXPECT_EQ(lines(" dropped"), 0u) << out;
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleDatabaseOutage,
                         ::testing::Values(platform::sql::Dialect::kMysql, platform::sql::Dialect::kPostgres),
                         [](const auto& info) { return std::string(platform::sql::DriverName(info.param)); });

}  // namespace
