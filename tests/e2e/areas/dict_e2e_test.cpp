// The dictionaries area on MariaDB and PostgreSQL: types ("/dict/type"),
// entries ("/dict/data") and the two option lists.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "console.h"

namespace {

namespace json = boost::json;

class DictArea : public e2e::AreaTest {
 protected:
  std::string live_types(const std::string& text) {
    return scalar("SELECT COUNT(*) FROM sys_dict_type WHERE deleted_at IS NULL AND dict_type = '" + text + "'");
  }
};

using e2e::Msg;

TEST_P(DictArea, ATypeTextIsCreatedOnce) {
  const std::string before = scalar("SELECT COUNT(*) FROM sys_dict_type");
  auto dup = call("POST", "/api/v1/dict/type", R"({"dictName":"again","dictType":"sys_user_sex"})");
  EXPECT_EQ(dup.at("code"), 500);
  EXPECT_EQ(Msg(dup), " 创建字典类型失败，详情：当前字典类型[sys_user_sex]已经存在！");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys_dict_type"), before);

  // Create answers the body's id, and then that is the new type's key.
  auto made = call("POST", "/api/v1/dict/type", R"({"id":500,"dictName":"Levels","dictType":"game_level","status":2})");
  EXPECT_EQ(Msg(made), "创建成功");
  EXPECT_EQ(made.at("data"), 500);
  auto one = call("GET", "/api/v1/dict/type/500");
  EXPECT_EQ(one.at("data").at("dictType"), "game_level");
  EXPECT_EQ(one.at("data").at("createBy"), 0);
  EXPECT_EQ(Msg(call("POST", "/api/v1/dict/type", R"({"dictType":"game_level"})")),
            " 创建字典类型失败，详情：当前字典类型[game_level]已经存在！");

  // A deleted type's text may be taken again; a change may take any text.
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dict/type", R"({"ids":[500]})")), "删除成功");
  EXPECT_EQ(call("POST", "/api/v1/dict/type", R"({"dictType":"game_level"})").at("data"), 0);
  auto taken = call("PUT", "/api/v1/dict/type/1", R"({"dictName":"switch","dictType":"sys_user_sex"})");
  EXPECT_EQ(Msg(taken), "更新成功");
  EXPECT_EQ(taken.at("data"), 1);
  EXPECT_EQ(live_types("sys_user_sex"), "2");
}

TEST_P(DictArea, ConcurrentCreatesOfOneTypeTextLeaveOneType) {
  constexpr int kRequests = 12;
  std::vector<json::value> answers(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i)
    threads.emplace_back([&, i] {
      // On MariaDB letters of either case are the same text.
      const std::string text = i % 2 ? "race_type" : "RACE_type";
      answers[i] = call("POST", "/api/v1/dict/type", R"({"dictName":"race","dictType":")" + text + R"("})");
    });
  for (auto& t : threads) t.join();
  int created = 0;
  for (const auto& a : answers) {
    if (Msg(a) == "创建成功")
      ++created;
    else
      EXPECT_TRUE(Msg(a).starts_with(" 创建字典类型失败，详情：当前字典类型[")) << a;
  }
  // PostgreSQL tells the two spellings apart.
  EXPECT_EQ(created, postgres() ? 2 : 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys_dict_type WHERE dict_name = 'race'"), postgres() ? "2" : "1");
}

TEST_P(DictArea, TypeFailuresKeepTheirTexts) {
  EXPECT_EQ(Msg(call("GET", "/api/v1/dict/type/999999")), "查询失败");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dict/type", R"({"ids":[]})")), "无权删除该数据");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dict/type", R"({"ids":[999999]})")), "无权删除该数据");
  // The insert under a key only a deleted row has fails on the key.
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dict/type", R"({"ids":[3]})")), "删除成功");
  EXPECT_EQ(Msg(call("PUT", "/api/v1/dict/type/3", R"({"dictType":"back"})")), "更新失败");
  // An update of an absent key creates the type under it.
  auto made = call("PUT", "/api/v1/dict/type/77", R"({"dictName":"seventy","dictType":"t77"})");
  EXPECT_EQ(Msg(made), "更新成功");
  EXPECT_EQ(made.at("data"), 77);
  EXPECT_EQ(call("GET", "/api/v1/dict/type/77").at("data").at("dictName"), "seventy");
}

TEST_P(DictArea, TypeListsSearchTextsWithoutRegardToCase) {
  auto page = call("GET", "/api/v1/dict/type?dictType=SYS_USER&dictName=%E7%94%A8%E6%88%B7");
  EXPECT_EQ(Msg(page), "查询成功");
  ASSERT_EQ(page.at("data").at("count"), 1) << page;
  EXPECT_EQ(page.at("data").at("list").at(0).at("dictType"), "sys_user_sex");
  EXPECT_EQ(page.at("data").at("list").at(0).at("id"), 2);

  auto some = call("GET", "/api/v1/dict/type?dictId=1&dictId=3&pageSize=1");
  EXPECT_EQ(some.at("data").at("count"), 2) << some;
  EXPECT_EQ(some.at("data").at("list").as_array().size(), 1u);

  const auto all = std::stoll(scalar("SELECT COUNT(*) FROM sys_dict_type WHERE deleted_at IS NULL"));
  for (const std::string target : {"/api/v1/dict/type-option-select", "/api/v1/dict/type-option-select?status=0"}) {
    auto a = call("GET", target);
    EXPECT_EQ(Msg(a), "查询成功");
    EXPECT_EQ(static_cast<int64_t>(a.at("data").as_array().size()), all) << target;
  }
  EXPECT_EQ(call("GET", "/api/v1/dict/type-option-select?status=1").at("data"), json::array());
  EXPECT_EQ(Msg(call("GET", "/api/v1/dict/type-option-select?status=x")), "status: not a number: invalid syntax");
}

TEST_P(DictArea, EntriesKeepTheirDefaultColumnAndAnswerDataZeroOnCreate) {
  auto made = call("POST", "/api/v1/dict/data",
                   R"({"dictCode":777,"dictSort":4,"dictLabel":"Gold Tier","dictValue":"gold","dictType":"game_tier",)"
                   R"("isDefault":"N","default":"Y","status":2,"remark":"r"})");
  EXPECT_EQ(Msg(made), "创建成功");
  EXPECT_EQ(made.at("data"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys_dict_data WHERE dict_code = 777"), "0");
  const std::string code = scalar("SELECT dict_code FROM sys_dict_data WHERE dict_value = 'gold'");
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(scalar("SELECT create_by FROM sys_dict_data WHERE dict_code = " + code), "0");

  auto one = call("GET", "/api/v1/dict/data/" + code);
  EXPECT_EQ(Msg(one), "查询成功");
  EXPECT_EQ(one.at("data").at("default"), "Y");
  EXPECT_EQ(one.at("data").at("dictSort"), 4);

  // The path's code picks the row; every field is written, the default too.
  auto changed = call("PUT", "/api/v1/dict/data/" + code,
                      R"({"dictLabel":"Gold Tier","dictValue":"gold","dictType":"game_tier","default":"N"})");
  EXPECT_EQ(Msg(changed), "更新成功");
  EXPECT_EQ(changed.at("data"), std::stoll(code));
  auto listed = call("GET", "/api/v1/dict/data?dictType=game_tier&status=0");
  ASSERT_EQ(listed.at("data").at("count"), 1) << listed;
  EXPECT_EQ(listed.at("data").at("list").at(0).at("default"), "N");
  EXPECT_EQ(listed.at("data").at("list").at(0).at("dictSort"), 0);

  // The entry list's status is a text compared with the number column.
  auto normal = call("GET", "/api/v1/dict/data?status=2&dictType=sys_normal");
  EXPECT_EQ(normal.at("data").at("count"), 2) << normal;
  EXPECT_EQ(call("GET", "/api/v1/dict/data?status=1").at("data").at("count"), 0);
}

// "contains" is a plain like: on PostgreSQL it regards case, on MariaDB the
// column's collation decides, and the seeded tables' utf8mb4 default
// (utf8mb4_general_ci) does not. "icontains" never regards case.
TEST_P(DictArea, OnlyTheCaseBlindSearchesIgnoreCaseOnPostgreSQL) {
  call("POST", "/api/v1/dict/data", R"({"dictLabel":"Silver Tier","dictValue":"silver","dictType":"game_tier"})");
  call("POST", "/api/v1/dict/type", R"({"dictName":"Game Tier","dictType":"game_tier"})");
  if (!postgres()) {
    EXPECT_TRUE(scalar("SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = 'sys_dict_data' AND COLUMN_NAME = 'dict_label'")
                    .ends_with("_ci"));
  }
  struct Case {
    std::string target;  // the list and its search, "contains" or "icontains"
    int64_t mariadb, postgresql;
  };
  for (const Case& c : std::vector<Case>{
           {"/api/v1/dict/data?dictLabel=Silver%20T", 1, 1},  // contains, same case
           {"/api/v1/dict/data?dictLabel=SILVER%20t", 1, 0},  // contains, other case
           {"/api/v1/dict/data?dictValue=SILVER", 1, 0},
           {"/api/v1/dict/type?dictName=game%20tier", 1, 1},  // icontains, other case
           {"/api/v1/dict/type?dictName=GAME%20TIER", 1, 1},
           {"/api/v1/dict/type?dictName=Game%20Tier", 1, 1},
       }) {
    auto found = call("GET", c.target);
    EXPECT_EQ(found.at("data").at("count"), postgres() ? c.postgresql : c.mariadb) << c.target << found;
  }

  auto options = call("GET", "/api/v1/dict-data/option-select?dictType=sys_normal");
  EXPECT_EQ(Msg(options), "查询成功");
  EXPECT_EQ(options.at("data"), json::parse(R"([{"label":"正常","value":"2"},{"label":"停用","value":"1"}])"));
  const auto live = std::stoll(scalar("SELECT COUNT(*) FROM sys_dict_data WHERE deleted_at IS NULL"));
  EXPECT_EQ(static_cast<int64_t>(call("GET", "/api/v1/dict-data/option-select").at("data").as_array().size()), live);
  EXPECT_EQ(call("GET", "/api/v1/dict-data/option-select?dictType=none_such").at("data"), json::array());
}

TEST_P(DictArea, EntryFailuresAndKeysMadeByUpdate) {
  EXPECT_EQ(Msg(call("GET", "/api/v1/dict/data/999999")), "查询失败");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dict/data", R"({"ids":[]})")), "删除失败");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dict/data", R"({"ids":[999999]})")), "删除失败");
  EXPECT_EQ(Msg(call("POST", "/api/v1/dict/data", R"({"dictSort":"first"})")).substr(0, 10), "dictSort: ");

  // An update of a code no row has creates the entry under it; later
  // creates still get keys of their own.
  const auto next = std::stoll(scalar("SELECT MAX(dict_code) FROM sys_dict_data")) + 1;
  auto made = call("PUT", "/api/v1/dict/data/" + std::to_string(next), R"({"dictLabel":"made by update"})");
  EXPECT_EQ(Msg(made), "更新成功");
  EXPECT_EQ(made.at("data"), next);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Msg(call("POST", "/api/v1/dict/data", R"({"dictLabel":"after"})")), "创建成功") << i;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys_dict_data WHERE dict_label = 'after'"), "2");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/dict/data", R"({"ids":[)" + std::to_string(next) + "]}")), "删除成功");
}

TEST_P(DictArea, OtherRolesNeedAPolicyButForTheOptionLists) {
  const std::string editor = console_->TokenOfRole("editor");
  const auto refused = json::parse(R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})");
  EXPECT_EQ(console_->CallAs(editor, "GET", "/api/v1/dict/type"), refused);
  EXPECT_EQ(console_->CallAs(editor, "POST", "/api/v1/dict/data", "{}"), refused);
  EXPECT_EQ(console_->CallAs(editor, "DELETE", "/api/v1/dict/type", R"({"ids":[1]})"), refused);
  // Every console page reads the option lists: the role check lets them by.
  for (const std::string target : {"/api/v1/dict-data/option-select", "/api/v1/dict/type-option-select"}) {
    EXPECT_EQ(Msg(console_->CallAs(editor, "GET", target)), "查询成功") << target;
    EXPECT_EQ(console_->CallAs("", "GET", target).at("code"), 401) << target;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, DictArea, ::testing::Values("mysql", "postgres"));

}  // namespace
