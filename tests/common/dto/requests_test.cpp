/*
 * Checks the path from an HTTP request to query conditions: contexts are built in memory, request
 * records are bound from them, and the bound values are turned into paging, search or key
 * conditions. The id tests cover how path and body ids are combined and which of them end up in
 * the key condition.
 */
#include "common/dto/requests.h"

#include <gtest/gtest.h>

namespace {

using namespace common::dto;
namespace http = platform::http;
namespace rec = platform::record;

// The path parameters are handed over ready-made, so the target does not have to match the route
// pattern.
std::unique_ptr<http::Context> make(std::string method, std::string target, std::string body = {},
                                    std::string type = {}, http::Params params = {}) {
  http::Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.body = std::move(body);
  if (!type.empty()) r.headers.emplace_back("Content-Type", type);
  auto c = std::make_unique<http::Context>(std::move(r));
  c->SetRoute("/x/:id", std::move(params), nullptr);
  return c;
}

// A list request with its paging as the member `Pagination`.
struct JobSearch {
  // The type is written in full because the member of the same name hides it inside this struct.
  common::dto::Pagination Pagination;
  std::string JobName;
  static constexpr auto kFields = std::tuple{
      rec::field(&JobSearch::Pagination, "Pagination", {.search = "-", .flags = rec::kEmbedded}),
      rec::field(&JobSearch::JobName, "JobName",
                 {.json = "jobName", .search = "type:icontains;column:job_name;table:sys_job"}),
  };
};

TEST(BindRequest, ZeroPagingFromTheQueryGivesPageOneOfTen) {
  auto c = make("GET", "/x?pageIndex=0&pageSize=0&jobName=ab");
  JobSearch req;
  ASSERT_TRUE(BindRequest(*c, req));
  EXPECT_EQ(req.Pagination.GetPageIndex(), 1);
  EXPECT_EQ(req.Pagination.GetPageSize(), 10);
  platform::sql::Query q(platform::sql::Dialect::kMysql);
  q.SetTable("sys_job");
  // The empty or zero fields add nothing, and the "-" tag keeps paging out, so the job name is the
  // one condition.
  MakeCondition(Search(req), platform::sql::Dialect::kMysql)(q);
  EXPECT_EQ(q.WhereClause().sql, "`sys_job`.`job_name` like ?");
}

TEST(BindRequest, PageThreeOfTwenty) {
  auto c = make("GET", "/x?pageIndex=3&pageSize=20");
  JobSearch s;
  ASSERT_TRUE(BindRequest(*c, s));
  platform::sql::Query q(platform::sql::Dialect::kMysql);
  Paginate(s.Pagination.GetPageSize(), s.Pagination.GetPageIndex())(q);
  EXPECT_EQ(q.offset(), 40);
  EXPECT_EQ(q.limit(), 20);
}

TEST(BindRequest, BindFailureIsReturned) {
  auto c = make("GET", "/x?pageIndex=abc");
  JobSearch s;
  EXPECT_FALSE(BindRequest(*c, s));
}

TEST(ObjectById, AddressesPathAndBodyIds) {
  struct Case {
    std::string method, body, type;
    http::Params params;
    IdOrIds want;
  };
  // A DELETE yields a list: the body's ids followed by the path id, which is 0 when absent. With
  // no body ids the path id stands in for them and is still appended, hence 9 twice. Other methods
  // yield the path id alone.
  const Case cases[] = {
      {"GET", "", "", {{"id", "5"}}, int64_t{5}},
      {"DELETE", R"({"ids":[3,4]})", "application/json", {}, std::vector<int64_t>{3, 4, 0}},
      {"DELETE", "", "", {{"id", "9"}}, std::vector<int64_t>{9, 9}},
      {"PUT", R"({"ids":[3,4]})", "application/json", {{"id", "2"}}, int64_t{2}},  // only a DELETE reads the body
  };
  for (const auto& k : cases) {
    auto c = make(k.method, "/x", k.body, k.type, k.params);
    ObjectById o;
    ASSERT_TRUE(o.Bind(*c)) << k.method << " " << k.body;
    EXPECT_EQ(o.GetId(), k.want) << k.method << " " << k.body;
  }
}

TEST(ObjectById, BadPathIdFails) {
  auto c = make("GET", "/x", "", "", {{"id", "five"}});
  ObjectById o;
  EXPECT_FALSE(o.Bind(*c));
}

TEST(ObjectById, KeyConditionOfTheIds) {
  platform::sql::Query q(platform::sql::Dialect::kMysql);
  q.SetTable("sys_job").SetKey("job_id");
  // A list becomes IN and a single id becomes an equality; repeated calls are joined with AND.
  WhereIds(q, std::vector<int64_t>{3, 4});
  WhereIds(q, int64_t{5});
  EXPECT_EQ(q.WhereClause().sql, "`sys_job`.`job_id` IN (?,?) AND `sys_job`.`job_id` = ?");
}

// Ids that are zero or negative are dropped. If nothing is left the result is a single 0, so the
// list is not empty in these cases.
TEST(GeneralDelDto, GetIds) {
  EXPECT_EQ((GeneralDelDto{0, {0, -2}}.GetIds()), (std::vector<int64_t>{0}));
  EXPECT_EQ((GeneralDelDto{7, {0, 3, -1, 4}}.GetIds()), (std::vector<int64_t>{7, 3, 4}));
  EXPECT_EQ((GeneralDelDto{0, {}}.GetIds()), (std::vector<int64_t>{0}));
}

}  // namespace
