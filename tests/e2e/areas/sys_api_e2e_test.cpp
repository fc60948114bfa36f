// The API registry on MariaDB and PostgreSQL: the rows that `server -a`
// writes, and the "/sys-api" area over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "console.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kDocument = R"({"swagger":"2.0","paths":{"/api/v1/post/{id}":{"get":{"summary":"岗位详情"}},)"
                                  R"("/api/v1/sys-api":{"get":{"summary":"接口列表"}}}})";

using e2e::Msg;

int64_t count_rows(testsupport::ScratchDatabase& db, const std::string& where = "1 = 1") {
  const std::string n = db.Scalar("SELECT COUNT(*) FROM sys_api WHERE deleted_at IS NULL AND " + where);
  return n.empty() ? 0 : std::stoll(n);
}

// The registry refresh runs in the background after start and writes its
// rows one by one, and nothing tells when it is done: the row count once it
// has stopped growing for two seconds (a loaded machine was seen holding the
// refresh for more than half a second between two rows).
int64_t settled_count(testsupport::ScratchDatabase& db) {
  int64_t last = -1;
  int same = 0;
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  while (std::chrono::steady_clock::now() < deadline) {
    const int64_t now = count_rows(db);
    same = now > 0 && now == last ? same + 1 : 0;
    if (same == 3) return now;
    last = now;
    std::this_thread::sleep_for(700ms);  // settled when no row comes in three of these
  }
  ADD_FAILURE() << "the registry did not settle (" << last << " rows)";
  return last;
}

class SysApiArea : public e2e::AreaTest {
 protected:
  void start(bool with_document) {
    e2e::Console::Options o{.args = {"-a"}};
    if (with_document) o.files["docs/swagger.json"] = kDocument;
    Start(std::move(o));
    rows_ = settled_count(console_->db());
  }
  int64_t rows_ = 0;
};

TEST_P(SysApiArea, TheRouteListFillsTheRegistryWithTitlesFromTheDocument) {
  start(true);
  auto& db = console_->db();
  EXPECT_EQ(db.Rows("SELECT title, handle FROM sys_api WHERE path = '/api/v1/post/:id' AND action = 'GET'"),
            (std::vector<std::vector<std::string>>{{"岗位详情", "SysPost.Get"}}));
  EXPECT_EQ(db.Scalar("SELECT title FROM sys_api WHERE path = '/api/v1/sys-api' AND action = 'GET'"), "接口列表");
  EXPECT_EQ(db.Scalar("SELECT handle FROM sys_api WHERE path = '/api/v1/sys-api/:id' AND action = 'PUT'"),
            "SysApi.Update");
  EXPECT_GT(count_rows(db, "action = 'HEAD' AND path LIKE '/static%'"), 0);
  EXPECT_EQ(count_rows(db, "action = 'HEAD' AND path LIKE '/api/v1/post%'"), 0);
  EXPECT_EQ(count_rows(db, "path LIKE '%/:id' AND title <> '' AND path <> '/api/v1/post/:id'"), 0);

  // A second start with the flag adds nothing.
  e2e::BrandelServer::Options o;
  o.port = e2e::FreePort();
  o.settings = e2e::DefaultSettingsOn(db, o.port);
  o.files["docs/swagger.json"] = kDocument;
  o.args = {"-a"};
  e2e::BrandelServer again(std::move(o));
  ASSERT_TRUE(again.Start()) << again.Err();
  std::this_thread::sleep_for(2s);  // time for a second refresh to add rows, which it must not
  EXPECT_EQ(settled_count(db), rows_);
}

TEST_P(SysApiArea, WithoutTheDocumentTheRowsHaveEmptyTitles) {
  start(false);
  EXPECT_EQ(count_rows(console_->db(), "title <> ''"), 0);
  EXPECT_EQ(console_->db().Scalar("SELECT handle FROM sys_api WHERE path = '/api/v1/post/:id' AND action = 'GET'"),
            "SysPost.Get");
}

TEST_P(SysApiArea, ListGetAndUpdateAnswerAsTheConsoleExpects) {
  start(true);
  // Search by a part of a title, paths descending.
  auto page = call("GET", "/api/v1/sys-api?title=" + std::string("%E5%B2%97%E4%BD%8D") + "&pathOrder=desc");
  ASSERT_EQ(Msg(page), "查询成功") << page;
  const auto& list = page.at("data").at("list").as_array();
  ASSERT_EQ(list.size(), 1u) << page;
  EXPECT_EQ(list[0].at("path"), "/api/v1/post/:id");
  EXPECT_FALSE(list[0].as_object().contains("deletedAt"));

  auto gets = call("GET", "/api/v1/sys-api?action=GET&path=/api/v1/post&pathOrder=desc&pageSize=100");
  std::vector<std::string> paths;
  for (const auto& r : gets.at("data").at("list").as_array()) paths.emplace_back(r.at("path").as_string());
  ASSERT_GE(paths.size(), 2u) << gets;
  EXPECT_TRUE(std::is_sorted(paths.rbegin(), paths.rend())) << gets;
  EXPECT_EQ(gets.at("data").at("count"), static_cast<int64_t>(paths.size()));

  const int64_t id = list[0].at("id").as_int64();
  auto one = call("GET", "/api/v1/sys-api/" + std::to_string(id));
  EXPECT_EQ(Msg(one), "查询成功");
  EXPECT_EQ(one.at("data").at("title"), "岗位详情");
  EXPECT_EQ(one.at("data").at("action"), "GET");
  EXPECT_EQ(Msg(call("GET", "/api/v1/sys-api/999999")), "查询失败");

  // The update writes every text it carries, and empties those it does not.
  auto changed = call("PUT", "/api/v1/sys-api/" + std::to_string(id), R"({"id":5,"title":"详情","path":"/p/:id"})");
  EXPECT_EQ(Msg(changed), "更新成功");
  EXPECT_EQ(changed.at("data"), id);
  auto after = call("GET", "/api/v1/sys-api/" + std::to_string(id)).at("data");
  EXPECT_EQ(after.at("title"), "详情");
  EXPECT_EQ(after.at("path"), "/p/:id");
  EXPECT_EQ(after.at("handle"), "");
  EXPECT_EQ(after.at("action"), "");
  EXPECT_EQ(after.at("updateBy"), 0);

  auto missing = call("PUT", "/api/v1/sys-api/999999", R"({"title":"x"})");
  EXPECT_EQ(missing.at("code"), 500);
  EXPECT_EQ(Msg(missing), "更新失败");
  EXPECT_EQ(count_rows(console_->db(), "id = 999999"), 0);
  auto refused = call("PUT", "/api/v1/sys-api/" + std::to_string(id), R"({"title":5})");
  EXPECT_EQ(refused.at("code"), 500);
  EXPECT_NE(Msg(refused).find("title"), std::string::npos) << refused;

  // The table has no parent_id column.
  EXPECT_EQ(Msg(call("GET", "/api/v1/sys-api?parentId=3")), "查询失败");
  // No route creates or deletes rows.
  EXPECT_EQ(console_->Call("DELETE", "/api/v1/sys-api", R"({"ids":[1]})"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, SysApiArea, ::testing::Values("mysql", "postgres"));

// Two console databases under `databases`: the refresh writes both.
TEST(SysApiHosts, EveryConsoleDatabaseHoldsEveryRoute) {
  testsupport::ScratchDatabase one(platform::sql::Dialect::kMysql, "brandel_api_one"),
      two(platform::sql::Dialect::kMysql, "brandel_api_two");
  ASSERT_TRUE(e2e::Console::Migrate(one));
  ASSERT_TRUE(e2e::Console::Migrate(two));
  e2e::BrandelServer::Options o;
  o.port = e2e::FreePort();
  std::string s = e2e::DefaultSettings(o.port);
  s.erase(s.find("  database:"));
  s += "  databases:\n";
  s += "    one.test: {driver: mysql, source: '" + one.source() + "'}\n";
  s += "    two.test: {driver: mysql, source: '" + two.source() + "'}\n";
  o.settings = s;
  o.files["docs/swagger.json"] = kDocument;
  o.args = {"-a"};
  e2e::BrandelServer server(std::move(o));
  ASSERT_TRUE(server.Start()) << server.Err();
  // The refresh writes one database after the other, in the order of their
  // hosts: once the second holds a row, the first is complete.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return count_rows(two) > 0; }, 40s, 50ms)) << "two.test holds no route";
  const int64_t rows = count_rows(one);
  EXPECT_GT(rows, 20);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return count_rows(two) == rows; }, 40s, 50ms))
      << count_rows(two) << " routes in two.test against " << rows;
  const std::string all = "SELECT action, path, handle, title FROM sys_api ORDER BY action, path";
  EXPECT_EQ(one.Rows(all), two.Rows(all));
}

}  // namespace
