// The login log on MariaDB and PostgreSQL: rows written by the running
// server from its logins and logouts, and the "/sys-login-log" area.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console.h"

namespace {

using namespace std::chrono_literals;

using e2e::Msg;

// Each test starts its own console with `enableddb` on, causes rows through real requests or
// direct SQL, and reads them back through `listed`, which polls because a row may not be there yet
// when the request that causes it returns.
class SysLoginLogArea : public e2e::AreaTest {
 protected:
  void SetUp() override { Start({.enableddb = true}); }
  // Passes once the request gets a response; the answer's body is not looked at, so a refused
  // login gets through here too and the caller must check the row it leaves. The texts go into the
  // JSON unescaped, so a quote or backslash in them would break the body.
  void login(const std::string& user, const std::string& password, const std::string& agent = "e2e-agent") {
    ASSERT_TRUE(
        e2e::Call(console_->server().port(), "POST", "/api/v1/login",
                  {{"Content-Type", "application/json"}, {"User-Agent", agent}},
                  R"({"username":")" + user + R"(","password":")" + password + R"(","code":"0","uuid":"e2e"})"));
  }
  // The rows listed for `query` once at least `n` are there (within 5 s).
  boost::json::array listed(const std::string& query, size_t n = 1) {
    // Lives outside the lambda so that the last good page survives: a poll answered with another
    // code leaves the earlier rows in place.
    boost::json::array rows;
    testsupport::WaitUntil(
        [&] {
          auto page = call("GET", "/api/v1/sys-login-log?" + query);
          if (page.is_object() && page.at("code") == 200) rows = page.at("data").at("list").as_array();
          return rows.size() >= n;
        },
        5s, 100ms);
    // Non-fatal, since ASSERT_* cannot be used in a function that returns a value. After a timeout
    // the short list still comes back, so a caller must assert the size before it indexes.
    EXPECT_GE(rows.size(), n) << query;
    return rows;
  }
};

TEST_P(SysLoginLogArea, LoginsAndLogoutsLeaveTheirRows) {
  login("login_log_nobody", "wrong");
  auto failed = listed("username=login_log_nobody");
  // `listed` only promises at least one row; this also rules out a second row for the same
  // attempt.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].at("status"), "1");
  EXPECT_EQ(failed[0].at("msg"), "登录失败");
  EXPECT_EQ(failed[0].at("remark"), "e2e-agent");
  EXPECT_EQ(failed[0].at("ipaddr"), "127.0.0.1");
  EXPECT_EQ(failed[0].at("createBy"), 0);

  // A client text longer than its column is cut, never the reason to lose the row.
  const std::string agent = "Mozilla/5.0 " + std::string(588, 'x');
  login("admin", e2e::Console::kAdminPassword, agent);
  // The console's own login is the other one.
  bool cut = false;
  // The agent has 12 + 588 = 600 characters, and the row must hold exactly the first 255. Both
  // logins match the query, so the loop looks for the row in any position.
  for (const auto& row : listed("username=admin&status=2", 2))
    cut = cut || (row.at("msg") == "登录成功" && row.at("remark").as_string() == agent.substr(0, 255));
  EXPECT_TRUE(cut);

  ASSERT_TRUE(e2e::Call(console_->server().port(), "POST", "/api/v1/logout",
                        {{"Authorization", "Bearer " + console_->admin_token()}}));
  bool logged_out = false;
  // A logout row carries status 2 as well, so two logins and one logout make three.
  for (const auto& row : listed("username=admin&status=2", 3)) logged_out = logged_out || row.at("msg") == "退出成功";
  EXPECT_TRUE(logged_out);
}

TEST_P(SysLoginLogArea, ListGetAndDeleteAnswerAsTheConsoleExpects) {
  auto& db = console_->db();
  // Three rows at known times (the console's own login is among the others).
  for (const char* at : {"2030-01-01 10:00:00", "2030-01-02 10:00:00", "2030-01-03 10:00:00"})
    db.Exec(std::string("INSERT INTO sys_login_log (username, status, msg, created_at, updated_at) VALUES ('timed', "
                        "'2', 'x', '") +
            at + "', '" + at + "')");
  // Both ends included.
  auto between = listed("username=timed&beginTime=2030-01-01%2010:00:00&endTime=2030-01-02%2010:00:00", 2);
  // The wait is satisfied by two or more rows; the exact count shows that the row of 2030-01-03
  // stays out.
  EXPECT_EQ(between.size(), 2u);
  auto newest = listed("username=timed&createdAtOrder=desc", 3);
  ASSERT_EQ(newest.size(), 3u);
  EXPECT_TRUE(std::string(newest[0].at("createdAt").as_string()).starts_with("2030-01-03")) << newest[0];

  const int64_t id = newest[0].at("id").as_int64();
  auto one = call("GET", "/api/v1/sys-login-log/" + std::to_string(id));
  EXPECT_EQ(Msg(one), "查询成功");
  EXPECT_EQ(one.at("data").at("username"), "timed");
  auto absent = call("GET", "/api/v1/sys-login-log/999999");
  EXPECT_EQ(absent.at("code"), 500);
  EXPECT_EQ(Msg(absent), "查询失败");

  auto none = call("DELETE", "/api/v1/sys-login-log", R"({"ids":[999999]})");
  EXPECT_EQ(none.at("code"), 500);
  EXPECT_EQ(Msg(none), "删除失败");
  // An empty id list is answered as a failure, just like an id that matches no row.
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/sys-login-log", R"({"ids":[]})")), "删除失败");
  auto removed = call("DELETE", "/api/v1/sys-login-log", R"({"ids":[)" + std::to_string(id) + "]}");
  EXPECT_EQ(Msg(removed), "删除成功");
  EXPECT_EQ(removed.at("data"), (boost::json::array{id}));
  // Deleted for good.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM sys_login_log WHERE id = " + std::to_string(id)), "0");
  // Three rows were inserted and one id was deleted, so the other two must remain.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM sys_login_log WHERE username = 'timed'"), "2");
}

TEST_P(SysLoginLogArea, OtherRolesNeedAPolicy) {
  const std::string editor = console_->TokenOfRole("editor");
  EXPECT_EQ(console_->CallAs(editor, "GET", "/api/v1/sys-login-log").at("code"), 403);
  EXPECT_EQ(console_->CallAs(editor, "DELETE", "/api/v1/sys-login-log", R"({"ids":[1]})").at("code"), 403);
}

INSTANTIATE_TEST_SUITE_P(Servers, SysLoginLogArea, ::testing::Values("mysql", "postgres"));

}  // namespace
