// The operation log on MariaDB and PostgreSQL: rows written by the running
// server from the requests it answers, and the "/sys-opera-log" area.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console.h"

namespace {

using namespace std::chrono_literals;

using e2e::Msg;

class SysOperaLogArea : public e2e::AreaTest {
 protected:
  void SetUp() override { Start({.enableddb = true}); }
  int64_t rows(const std::string& where = "1 = 1") {
    return std::stoll(console_->db().Scalar("SELECT COUNT(*) FROM sys_opera_log WHERE " + where));
  }
  // Waits (5 s at most) until the table holds `n` rows that match `where`.
  bool wait_rows(const std::string& where, int64_t n) {
    return testsupport::WaitUntil([&] { return rows(where) >= n; }, 5s, 100ms);
  }
};

TEST_P(SysOperaLogArea, EachAnsweredRequestLeavesOneRow) {
  // An answer far over 100 bytes: a page of the posts.
  ASSERT_EQ(call("GET", "/api/v1/post?pageSize=50").at("code"), 200);
  ASSERT_TRUE(wait_rows("oper_url = '/api/v1/post?pageSize=50'", 1));
  auto r = console_->db().Rows(
      "SELECT request_method, oper_name, status, json_result, create_by FROM sys_opera_log WHERE oper_url = "
      "'/api/v1/post?pageSize=50'");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][0], "GET");
  EXPECT_EQ(r[0][1], "admin");
  EXPECT_EQ(r[0][2], "1");
  EXPECT_EQ(r[0][3].size(), 100u);
  EXPECT_TRUE(r[0][3].starts_with(R"({"requestId":)")) << r[0][3];
  EXPECT_EQ(r[0][4], "1");

  // A failed answer has status "2"; a body's password stays masked.
  call("PUT", "/api/v1/sys-api/999999", R"({"title":"x","password":"secret-pw"})");
  ASSERT_TRUE(wait_rows("oper_url = '/api/v1/sys-api/999999'", 1));
  EXPECT_EQ(console_->db().Scalar("SELECT status FROM sys_opera_log WHERE oper_url = '/api/v1/sys-api/999999'"), "2");
  EXPECT_EQ(rows("oper_param LIKE '%secret-pw%'"), 0);
}

TEST_P(SysOperaLogArea, ListGetAndDeleteAnswerAsTheConsoleExpects) {
  // The lists below are logged too: they search for a text that only the
  // marked requests' addresses hold.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(call("GET", "/api/v1/post?marker=zz").at("code"), 200);
  ASSERT_TRUE(wait_rows("oper_url LIKE '%marker=zz%'", 2));
  const std::string marked = "/api/v1/sys-opera-log?operUrl=marker%3Dzz";
  auto all = call("GET", marked);
  ASSERT_EQ(Msg(all), "查询成功") << all;
  EXPECT_EQ(all.at("data").at("count"), 2);
  // A status of 0 is no filter; 2 (failed) is.
  EXPECT_EQ(call("GET", marked + "&status=0").at("data").at("count"), 2);
  EXPECT_EQ(call("GET", marked + "&status=2").at("data").at("count"), 0);
  auto posts = call("GET", marked + "&requestMethod=GET&createdAtOrder=desc&pageSize=1");
  ASSERT_EQ(posts.at("data").at("list").as_array().size(), 1u) << posts;
  const auto& row = posts.at("data").at("list").at(0);
  EXPECT_EQ(row.at("operUrl"), "/api/v1/post?marker=zz");
  EXPECT_EQ(row.at("operIp"), "127.0.0.1");

  const int64_t id = row.at("id").as_int64();
  auto one = call("GET", "/api/v1/sys-opera-log/" + std::to_string(id));
  EXPECT_EQ(Msg(one), "查询成功");
  EXPECT_EQ(one.at("data").at("requestMethod"), "GET");
  auto absent = call("GET", "/api/v1/sys-opera-log/999999");
  EXPECT_EQ(absent.at("code"), 500);
  EXPECT_EQ(Msg(absent), "查询失败");

  auto none = call("DELETE", "/api/v1/sys-opera-log", R"({"ids":[999999]})");
  EXPECT_EQ(none.at("code"), 500);
  EXPECT_EQ(Msg(none), "删除失败！错误详情：无权删除该数据");
  const std::string empty = Msg(call("DELETE", "/api/v1/sys-opera-log", R"({"ids":[]})"));
  EXPECT_TRUE(empty.starts_with("删除失败！错误详情：")) << empty;
  EXPECT_TRUE(empty.ends_with("WHERE conditions required")) << empty;
  auto removed = call("DELETE", "/api/v1/sys-opera-log", R"({"ids":[)" + std::to_string(id) + "]}");
  EXPECT_EQ(Msg(removed), "删除成功");
  EXPECT_EQ(removed.at("data"), (boost::json::array{id}));
  EXPECT_EQ(rows("id = " + std::to_string(id)), 0);
}

// A page of thousands of rows, written into the answer as they are read,
// holds each row as a read of that row alone shows it.
TEST_P(SysOperaLogArea, ALargePageHoldsEveryRowAsItsOwnReadShowsIt) {
  const bool my = GetParam() == std::string("mysql");
  constexpr int kRows = 2500;
  const std::string n = std::to_string(kRows);
  console_->db().Exec(
      "INSERT INTO sys_opera_log (title, request_method, oper_url, oper_param, status, json_result, remark, "
      "created_at, updated_at, create_by) SELECT CONCAT('bulk <', n, '> & \"q\" \\ é'), 'PUT', CONCAT('/x?i=', n), "
      "CONCAT('{\"i\":', n, '}'), '1', NULL, '', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, n FROM " +
      (my ? "(SELECT seq AS n FROM seq_1_to_" + n + ") s" : "generate_series(1, " + n + ") AS n"));
  auto page = call("GET", "/api/v1/sys-opera-log?pageIndex=1&pageSize=3000&title=bulk");
  ASSERT_EQ(Msg(page), "查询成功") << page;
  EXPECT_EQ(page.at("data").at("count"), kRows);
  EXPECT_EQ(page.at("data").at("pageSize"), 3000);
  const auto& list = page.at("data").at("list").as_array();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kRows));
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{kRows / 2}, std::size_t{kRows - 1}}) {
    auto one = call("GET", "/api/v1/sys-opera-log/" + std::to_string(list[i].at("id").as_int64()));
    EXPECT_EQ(list[i], one.at("data")) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, SysOperaLogArea, ::testing::Values("mysql", "postgres"));

}  // namespace
