// The posts area on MariaDB and PostgreSQL, as the seeded admin.
#include <gtest/gtest.h>

#include "console.h"

namespace {

using e2e::Msg;

// The fixture brings call and console_; the test parameter names the database server.
class PostArea : public e2e::AreaTest {};

// Later steps rely on rows made earlier: the count compares with the one taken first, and key 77
// is created, changed, deleted and then tried again.
TEST_P(PostArea, ListGetCreateUpdateDeleteAnswerAsTheConsoleExpects) {
  // Paging defaults for missing or silly values.
  auto page = call("GET", "/api/v1/post?pageSize=0&pageIndex=-3");
  EXPECT_EQ(page.at("code"), 200);
  EXPECT_EQ(Msg(page), "查询成功");
  // A page index of -3 becomes 1 and a page size of 0 becomes 10.
  EXPECT_EQ(page.at("data").at("pageIndex"), 1);
  EXPECT_EQ(page.at("data").at("pageSize"), 10);
  // Posts may already be there, so later counts are measured from this one instead of from zero.
  const auto before = page.at("data").at("count").as_int64();

  // Create answers 0 unless the body names the key.
  auto created = call("POST", "/api/v1/post", R"({"postName":"Ops lead","postCode":"OPS","sort":3,"status":2})");
  EXPECT_EQ(Msg(created), "创建成功");
  EXPECT_EQ(created.at("data"), 0);
  auto found = call("GET", "/api/v1/post?postName=Ops");
  // The new id was not in the answer, so the row is looked up by part of its name: Ops matches Ops
  // lead. One match is asserted before the first is read.
  ASSERT_EQ(found.at("data").at("count"), 1) << found;
  const auto& row = found.at("data").at("list").at(0);
  const int64_t id = row.at("postId").as_int64();
  EXPECT_EQ(row.at("postCode"), "OPS");
  // The body did not name a creator, so the server filled this in.
  EXPECT_EQ(row.at("createBy"), 1);
  EXPECT_EQ(row.at("dataScope"), "");
  EXPECT_FALSE(row.as_object().contains("deletedAt"));

  auto one = call("GET", "/api/v1/post/" + std::to_string(id));
  EXPECT_EQ(one.at("data").at("postName"), "Ops lead");

  // An update of an absent key creates the row.
  auto made = call("PUT", "/api/v1/post/77", R"({"postName":"Seventy-seven","postCode":"S77"})");
  EXPECT_EQ(Msg(made), "更新成功");
  EXPECT_EQ(made.at("data"), 77);
  EXPECT_EQ(call("GET", "/api/v1/post/77").at("data").at("postCode"), "S77");
  auto changed = call("PUT", "/api/v1/post/77", R"({"postName":"Renamed","postCode":"S77","sort":1})");
  EXPECT_EQ(Msg(changed), "更新成功");
  EXPECT_EQ(call("GET", "/api/v1/post/77").at("data").at("postName"), "Renamed");
  // Two more than at the start, Ops lead and 77: the second update of 77 changed the row and added
  // none.
  EXPECT_EQ(call("GET", "/api/v1/post").at("data").at("count"), before + 2);

  // Failures keep their fixed texts.
  EXPECT_EQ(Msg(call("GET", "/api/v1/post/999999")), "岗位信息获取失败！错误详情：查看对象不存在或无权查看");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/post", R"({"ids":[999999]})")), "岗位删除失败！错误详情：无权删除该数据");
  const std::string empty = Msg(call("DELETE", "/api/v1/post", R"({"ids":[]})"));
  // The opening and the end are checked apart, which leaves whatever stands between them open.
  EXPECT_TRUE(empty.starts_with("岗位删除失败！错误详情：")) << empty;
  EXPECT_TRUE(empty.ends_with("WHERE conditions required")) << empty;

  auto removed = call("DELETE", "/api/v1/post", R"({"ids":[77]})");
  EXPECT_EQ(Msg(removed), "删除成功");
  EXPECT_EQ(removed.at("data"), (boost::json::array{77}));
  // A deleted post reads the same as one that never existed.
  EXPECT_EQ(Msg(call("GET", "/api/v1/post/77")), "岗位信息获取失败！错误详情：查看对象不存在或无权查看");
  // Only a deleted row holds 77 now: the update's insert meets the key.
  const std::string again = Msg(call("PUT", "/api/v1/post/77", R"({"postName":"x"})"));
  // Just the fixed opening is compared, because the test runs against two database servers.
  EXPECT_TRUE(again.starts_with("岗位更新失败！错误详情：")) << again;
}

// Refusals arrive as a code in the JSON body: 403 for a known role without a policy, 401 when the
// token is empty.
TEST_P(PostArea, OtherRolesNeedAPolicy) {
  const std::string editor = console_->TokenOfRole("editor");
  auto refused = console_->CallAs(editor, "GET", "/api/v1/post");
  EXPECT_EQ(refused, boost::json::parse(R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})"));
  EXPECT_EQ(console_->CallAs("", "GET", "/api/v1/post"),
            boost::json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
}

// Runs both tests once per server, so an expectation has to hold on either database.
INSTANTIATE_TEST_SUITE_P(Servers, PostArea, ::testing::Values("mysql", "postgres"));

}  // namespace
