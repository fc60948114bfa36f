// The parameters area on MariaDB and PostgreSQL: the standard routes of
// "/config", the look-up by key, the front-end values and the set form.
#include <gtest/gtest.h>

#include "console.h"

namespace {

namespace json = boost::json;

// Runs the parameter routes end to end and checks each step twice where it matters: in the JSON
// answer and in the row left in sys_config. Tests first add rows through create, then send
// requests with call, or with CallAs where the token is the point; an empty token stands for a
// caller who has none. value_of and scalar read the table directly, so a wrong answer and a wrong
// write show up separately. The expectations lean on seeded rows and on exact results, so rows
// left over from another test would break them.
class ConfigArea : public e2e::AreaTest {
 protected:
  // Creates a parameter and returns its key as the database gave it.
  int64_t create(const std::string& key, const std::string& value, const std::string& frontend = "0") {
    // The arguments are pasted unescaped into the JSON, and the key into the SQL below, so they
    // must hold no quotes or backslashes. The name becomes "n-" plus the key, which the list test
    // searches for.
    auto made = call("POST", "/api/v1/config",
                     R"({"configName":"n-)" + key + R"(","configKey":")" + key + R"(","configValue":")" + value +
                         R"(","configType":"Y","isFrontend":")" + frontend + R"("})");
    EXPECT_EQ(made.at("msg"), "创建成功") << made;
    // The key is read from the table because a create answers with the body's id, and this body
    // has none. MAX picks the newest row when the same key was created before, as with the second
    // "set_c".
    return std::stoll(scalar("SELECT MAX(id) FROM sys_config WHERE config_key = '" + key + "'"));
  }
  // Reads by id rather than by key, so two rows sharing one key can be told apart.
  std::string value_of(int64_t id) {
    return scalar("SELECT config_value FROM sys_config WHERE id = " + std::to_string(id));
  }
};

using e2e::Msg;

TEST_P(ConfigArea, TheFrontEndValuesNeedNoTokenAndAreOnlyThoseMarkedForIt) {
  create("front_extra", "shown", "1");
  // Marked "1" like the row above, so only its deletion can keep it out of the answer.
  const int64_t hidden = create("front_gone", "deleted", "1");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/config", R"({"ids":[)" + std::to_string(hidden) + "]}")), "删除成功");

  // The second target asks for the rows marked "0"; the same answer to both shows that the query
  // cannot widen the selection.
  for (const std::string target : {"/api/v1/app-config", "/api/v1/app-config?isFrontend=0"}) {
    auto a = console_->CallAs("", "GET", target);
    EXPECT_EQ(a.at("code"), 200) << a;
    EXPECT_EQ(Msg(a), "查询成功");
    // The seeded front-end values and the new one; not the values marked
    // "0", not the deleted one.
    EXPECT_EQ(a.at("data"),
              json::parse(R"({"sys_app_name":"brandel管理系统","sys_app_logo":"","front_extra":"shown"})"))
        << target;
  }
}

TEST_P(ConfigArea, TheSetFormStopsAtTheFirstUnknownKeyAndKeepsWhatCameBefore) {
  const int64_t a = create("set_a", "a0"), c = create("set_c", "c0");
  // The unknown key stands between two known ones: set_a before it is already written and stays
  // "a1", set_c after it is never reached and stays "c0". The form is therefore not undone as a
  // whole.
  auto stopped = call("PUT", "/api/v1/set-config",
                      R"([{"configKey":"set_a","configValue":"a1"},{"configKey":"set_none","configValue":"x"},)"
                      R"({"configKey":"set_c","configValue":"c1"}])");
  EXPECT_EQ(stopped.at("code"), 500) << stopped;
  EXPECT_EQ(Msg(stopped), "record not found");
  EXPECT_EQ(value_of(a), "a1");
  EXPECT_EQ(value_of(c), "c0");

  // An unchanged value is not written at all.
  console_->db().Exec("UPDATE sys_config SET updated_at = NULL WHERE id = " + std::to_string(a));
  auto done = call("PUT", "/api/v1/set-config",
                   R"([{"configKey":"set_a","configValue":"a1"},{"configKey":"set_c","configValue":"c2"}])");
  EXPECT_EQ(Msg(done), "更新成功");
  EXPECT_EQ(done.at("data"), "");
  // The NULL set above serves as a marker: it survives only if the form left the row alone when
  // "a1" met a stored "a1".
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys_config WHERE updated_at IS NULL AND id = " + std::to_string(a)), "1");
  EXPECT_EQ(value_of(c), "c2");

  // Of two live rows with one key the form writes the lower one.
  const int64_t twin = create("set_c", "twin");
  // The check on the twin means something only if c has the lower id, so the test stops here
  // otherwise.
  ASSERT_GT(twin, c);
  EXPECT_EQ(Msg(call("PUT", "/api/v1/set-config", R"([{"configKey":"set_c","configValue":"c3"}])")), "更新成功");
  EXPECT_EQ(value_of(c), "c3");
  EXPECT_EQ(value_of(twin), "twin");

  auto all = call("GET", "/api/v1/set-config");
  EXPECT_EQ(Msg(all), "查询成功");
  EXPECT_EQ(all.at("data").at("set_a"), "a1");
  EXPECT_EQ(all.at("data").at("sys_index_skinName"), "skin-green");

  // A single object is refused, even with a known key; the body must be an array.
  EXPECT_EQ(Msg(call("PUT", "/api/v1/set-config", R"({"configKey":"set_a"})")), "expected a list");
}

TEST_P(ConfigArea, TheSetFormIsWrittenOnlyByRolesAllowedToButReadByAnyToken) {
  const std::string editor = console_->TokenOfRole("editor");
  const std::string body = R"([{"configKey":"sys_app_name","configValue":"taken over"}])";
  EXPECT_EQ(console_->CallAs(editor, "PUT", "/api/v1/set-config", body),
            json::parse(R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})"));
  EXPECT_EQ(console_->CallAs("", "PUT", "/api/v1/set-config", body).at("code"), 401);
  // Row 3 holds the seeded application name; neither the 403 nor the 401 request may have changed
  // it.
  EXPECT_EQ(scalar("SELECT config_value FROM sys_config WHERE id = 3"), "brandel管理系统");

  EXPECT_EQ(Msg(console_->CallAs(editor, "GET", "/api/v1/set-config")), "查询成功");
  auto by_key = console_->CallAs(editor, "GET", "/api/v1/configKey/sys_app_name");
  EXPECT_EQ(by_key.at("data"), json::parse(R"({"configKey":"sys_app_name","configValue":"brandel管理系统"})"));
  // The same editor token that reads the form and a single key is refused the full list.
  EXPECT_EQ(console_->CallAs(editor, "GET", "/api/v1/config").at("code"), 403);
}

TEST_P(ConfigArea, TheLookUpByKeyAlsoReadsDeletedRows) {
  const int64_t id = create("gone_key", "still here");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/config", R"({"ids":[)" + std::to_string(id) + "]}")), "删除成功");
  auto a = call("GET", "/api/v1/configKey/gone_key");
  EXPECT_EQ(a.at("code"), 200) << a;
  // A hit here carries code and data but no msg, so success is checked by code, unlike on the
  // other routes.
  EXPECT_FALSE(a.as_object().contains("msg")) << a;
  EXPECT_EQ(a.at("data"), json::parse(R"({"configKey":"gone_key","configValue":"still here"})"));
  EXPECT_EQ(Msg(call("GET", "/api/v1/configKey/never_made")), "record not found");
  // The same row is gone for the route by id, which shows that the deletion did take effect.
  EXPECT_EQ(Msg(call("GET", "/api/v1/config/" + std::to_string(id))), "查看对象不存在或无权查看");
}

TEST_P(ConfigArea, CreateAndChangeTakeTheKeyFromTheBodyAlone) {
  // A create reports the body's id, not the new key, and stores no changer.
  auto made = call("POST", "/api/v1/config", R"({"id":99,"configKey":"made","configValue":"v"})");
  EXPECT_EQ(Msg(made), "创建成功");
  EXPECT_EQ(made.at("data"), 99);
  const std::string id = scalar("SELECT id FROM sys_config WHERE config_key = 'made'");
  // The 99 is echoed in the answer but not used as the key, so the real id has to come from the
  // table.
  EXPECT_NE(id, "99");
  EXPECT_EQ(scalar("SELECT create_by FROM sys_config WHERE id = " + id), "0");

  // The body's id picks the row, whatever the path says; every field is written.
  auto changed = call("PUT", "/api/v1/config/1", R"({"id":)" + id + R"(,"configKey":"made","configName":"renamed"})");
  EXPECT_EQ(Msg(changed), "更新成功");
  EXPECT_EQ(changed.at("data"), std::stoll(id));
  auto one = call("GET", "/api/v1/config/" + id);
  EXPECT_EQ(one.at("data").at("configName"), "renamed");
  // The change left configValue out, so the stored "v" was replaced by an empty text rather than
  // kept.
  EXPECT_EQ(one.at("data").at("configValue"), "");
  EXPECT_EQ(scalar("SELECT config_name FROM sys_config WHERE id = 1"), "主框架页-默认皮肤样式名称");

  // An id of 0, none, or one that no live row has: a new row under a new key.
  const std::string before = scalar("SELECT COUNT(*) FROM sys_config");
  for (const std::string body :
       {R"({"configKey":"new0","id":0})", R"({"configKey":"new1"})", R"({"configKey":"new2","id":424242})"}) {
    auto a = call("PUT", "/api/v1/config/77", body);
    EXPECT_EQ(Msg(a), "更新成功") << body;
  }
  EXPECT_EQ(std::stoll(scalar("SELECT COUNT(*) FROM sys_config")), std::stoll(before) + 3);
  // Neither the path's 77 nor the body's 424242 became a key; the three rows got keys of their
  // own.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys_config WHERE id IN (77, 424242)"), "0");
  // Still no live row has 424242, so the answer again echoes the body's id. This comes after the
  // count above, which expects exactly three new rows.
  EXPECT_EQ(call("PUT", "/api/v1/config/77", R"({"configKey":"new2","id":424242})").at("data"), 424242);

  EXPECT_EQ(Msg(call("DELETE", "/api/v1/config", R"({"ids":[]})")), "删除失败");
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/config", R"({"ids":[987654]})")), "删除失败");
  auto wrong = call("POST", "/api/v1/config", R"({"configKey":1})");
  EXPECT_EQ(wrong.at("code"), 500);
  EXPECT_TRUE(Msg(wrong).starts_with("configKey: ")) << wrong;
}

TEST_P(ConfigArea, TheListSearchesOrdersAndRefusesBadPaging) {
  create("list_probe", "p");
  // "n-list" is just the start of the stored name "n-list_probe", so the search matches part of a
  // name. The "0" is the default that create sends for isFrontend.
  auto found = call("GET", "/api/v1/config?configName=n-list&isFrontend=0");
  EXPECT_EQ(Msg(found), "查询成功");
  ASSERT_EQ(found.at("data").at("count"), 1) << found;
  EXPECT_EQ(found.at("data").at("list").at(0).at("configKey"), "list_probe");
  EXPECT_FALSE(found.at("data").at("list").at(0).as_object().contains("deletedAt"));

  // The probe is the newest row and so has the highest id, which puts it first; the upper-case
  // DESC must be understood too.
  auto desc = call("GET", "/api/v1/config?idOrder=DESC&pageSize=2");
  ASSERT_EQ(desc.at("data").at("list").as_array().size(), 2u) << desc;
  EXPECT_EQ(desc.at("data").at("list").at(0).at("configKey"), "list_probe");
  EXPECT_EQ(desc.at("data").at("pageSize"), 2);
  // This holds because "list_probe" sorts before the seeded keys; a seeded key with an earlier
  // first letter would break it.
  auto asc = call("GET", "/api/v1/config?configKeyOrder=asc");
  EXPECT_EQ(asc.at("data").at("list").at(0).at("configKey"), "list_probe");
  // Anything but asc or desc orders nothing (and is never SQL).
  EXPECT_EQ(Msg(call("GET", "/api/v1/config?idOrder=id;DROP%20TABLE%20sys_config")), "查询成功");

  auto bad = call("GET", "/api/v1/config?pageSize=many");
  EXPECT_EQ(bad.at("code"), 500);
  EXPECT_TRUE(Msg(bad).starts_with("pageSize")) << bad;
}

// Each test above runs once per value, and without this line GoogleTest would have no parameters
// to run them with.
INSTANTIATE_TEST_SUITE_P(Servers, ConfigArea, ::testing::Values("mysql", "postgres"));

}  // namespace
