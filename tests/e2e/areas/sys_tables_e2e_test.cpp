// The generator's table metadata: the pages of the generator's schema, the
// import of its tables and the imported records, as the seeded admin on
// MariaDB (the console schema is the generator's schema) and PostgreSQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console.h"

namespace {

using e2e::Msg;

namespace json = boost::json;

// The console's private database, which the test names as the generator's schema.
std::string console_schema() { return "brandel_area_" + std::to_string(::getpid()); }

// Gives each test a fresh console whose generator schema is the console's own database, so the
// schema pages list the console's tables and the two that SetUp adds. A test imports through the
// HTTP interface and then checks either the answers or the rows of sys_tables and sys_columns.
class TableMetadata : public e2e::ConsoleFixture<::testing::Test> {
 protected:
  void SetUp() override {
    // The name goes into the settings before the server starts, so it is computed and not read
    // back. The leading spaces nest "gen" below a parent key of the settings text; a different
    // indentation would move the key elsewhere.
    Start("mysql", {.extra_settings = "  gen:\n    dbname: " + console_schema() + "\n"});
    // If the harness named its database otherwise, the server would describe another schema and
    // each later check would fail for a misleading reason, so the test stops here.
    ASSERT_EQ(console_->db().name(), console_schema());
    // Four columns, each for one rule: a plain key, a mixed-case name that is NOT NULL, a nullable
    // bigint outside the key and a datetime. The table has no comment, which makes the import fall
    // back to a derived one.
    db().Exec(
        "CREATE TABLE sys_user_info (id INT AUTO_INCREMENT PRIMARY KEY, user_ID VARCHAR(32) NOT NULL, n BIGINT, "
        "at DATETIME)");
    // The counterpart: an upper-case key name, and comments on both the table and a column, which
    // the import has to keep.
    db().Exec(
        "CREATE TABLE sys_id_card (ID INT NOT NULL PRIMARY KEY, note VARCHAR(20) COMMENT 'a note') "
        "COMMENT 'ID cards'");
  }
  // The whole answer, with its HTTP status.
  e2e::HttpResponse raw(const std::string& method, const std::string& target, const std::string& body) {
    // Used where the HTTP status matters besides the JSON. The body may be malformed on purpose,
    // so it is sent as text and the answer is not parsed here.
    auto r =
        e2e::Call(console_->server().port(), method, target,
                  {{"Authorization", "Bearer " + console_->admin_token()}, {"Content-Type", "application/json"}}, body);
    EXPECT_TRUE(r) << method << " " << target;
    // EXPECT does not leave the function, so a missing answer becomes an empty response with
    // status and body that fail the caller's checks, instead of a read of an empty optional.
    return r ? *r : e2e::HttpResponse{};
  }
  // Imports `tables` and answers the new table id of `name` (the highest).
  int64_t import(const std::string& name) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_EQ(Msg(call("POST", "/api/v1/sys/tables/info?tables=" + name)), "添加成功") << name;
    // A table can be imported more than once and each import adds a record, so the name alone is
    // ambiguous; the highest id is the newest record.
    return std::stoll(db().Scalar("SELECT MAX(table_id) FROM sys_tables WHERE table_name = '" + name + "'"));
  }
  // `query` is whatever follows FROM: a table name, or a table name with a WHERE clause. The count
  // comes back as text, so callers compare it with "2" and not 2.
  std::string count_of(const std::string& query) { return db().Scalar("SELECT COUNT(*) FROM " + query); }
};

// The steps build on one another: the tree is first read while a single table is imported, and
// sys_id_card is imported only after that. Moving the second import up would break the size check
// of the tree.
TEST_F(TableMetadata, ImportDerivesNamesAndFlagsFromTheDefinition) {
  auto listed = call("GET", "/api/v1/db/tables/page?tableName=sys_user_info");
  EXPECT_EQ(Msg(listed), "查询成功");
  ASSERT_EQ(listed.at("data").at("count"), 1) << listed;
  const auto& row = listed.at("data").at("list").at(0).as_object();
  EXPECT_EQ(row.at("tableName"), "sys_user_info");
  EXPECT_EQ(row.at("engine"), "InnoDB");
  EXPECT_EQ(row.at("tableComment"), "");
  EXPECT_EQ(row.at("updateTime"), "");  // NULL in information_schema
  // The exact field count catches a field added to the answer by accident, which checks of single
  // keys would miss.
  EXPECT_EQ(row.size(), 7u);

  // The columns of the schema, NULLs read as empty texts.
  auto cols = call("GET", "/api/v1/db/columns/page?tableName=sys_user_info&pageSize=2&pageIndex=2");
  EXPECT_EQ(Msg(cols), "查询成功");
  EXPECT_EQ(cols.at("data").at("count"), 4);
  // Four columns at two a page leave n and at for page 2. Neither is a text column, so length and
  // character set are NULL in the schema and must arrive as "". Were user_ID on this page, its
  // length of 32 would fail the loop.
  ASSERT_EQ(cols.at("data").at("list").as_array().size(), 2u) << cols;
  for (const auto& c : cols.at("data").at("list").as_array()) {
    EXPECT_EQ(c.at("tableSchema"), json::value(console_schema()));
    EXPECT_EQ(c.at("characterMaximumLength"), "");
    EXPECT_EQ(c.at("characterSetName"), "");
  }
  auto user_id = call("GET", "/api/v1/db/columns/page?tableName=sys_user_info&pageSize=1&pageIndex=0");
  EXPECT_EQ(user_id.at("data").at("list").as_array().size(), 1u) << user_id;  // page 0 reads the first page

  auto added = call("POST", "/api/v1/sys/tables/info?tables=sys_user_info");
  EXPECT_EQ(Msg(added), "添加成功");
  // The import answers no id, so the test has to look it up in the table.
  EXPECT_EQ(added.at("data"), nullptr);
  const std::string id = db().Scalar("SELECT table_id FROM sys_tables WHERE table_name = 'sys_user_info'");

  auto got = call("GET", "/api/v1/sys/tables/info/" + id);
  ASSERT_EQ(got.at("code"), 200) << got;
  // Unlike the page answers, this success carries no "msg" key at all, not even an empty one.
  EXPECT_FALSE(got.as_object().contains("msg"));
  const auto& info = got.at("data").at("info").as_object();
  // Each name comes from sys_user_info in another style: SysUserInfo, sysUserInfo and
  // sys-user-info. The table has no comment, so tableComment takes the class name; sys_id_card
  // below keeps its own "ID cards".
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"tableName", "sys_user_info"},
                                                                                   {"className", "SysUserInfo"},
                                                                                   {"businessName", "sysUserInfo"},
                                                                                   {"moduleName", "sys-user-info"},
                                                                                   {"tableComment", "SysUserInfo"},
                                                                                   {"functionName", "SysUserInfo"},
                                                                                   {"packageName", "admin"},
                                                                                   {"tplCategory", "crud"},
                                                                                   {"pkColumn", "id"},
                                                                                   {"pkGoField", "Id"},
                                                                                   {"pkJsonField", "id"},
                                                                                   {"isLogicalDelete", "1"},
                                                                                   {"logicalDeleteColumn", "is_del"}})
    EXPECT_EQ(info.at(key), json::value(value)) << key;
  EXPECT_EQ(info.at("crud"), true);
  EXPECT_EQ(info.at("isActions"), 2);
  EXPECT_EQ(info.at("isAuth"), 1);
  // The author's name is a setting of the server, so it is only required to be there.
  EXPECT_FALSE(info.at("functionAuthor").as_string().empty());
  // The table's JSON: no creation or change time, a deletion time never set.
  EXPECT_FALSE(info.contains("createdAt"));
  EXPECT_FALSE(info.contains("updatedAt"));
  EXPECT_EQ(info.at("deletedAt"), nullptr);

  // "list" leaves the audit columns out; "info" holds the same list.
  const auto& list = got.at("data").at("list").as_array();
  // Both places must leave out the same columns. Of the four columns id is dropped, which leaves
  // user_ID, n and at in positions 0, 1 and 2.
  EXPECT_EQ(info.at("columns"), list);
  ASSERT_EQ(list.size(), 3u) << list;
  const auto& uid = list.at(0).as_object();
  EXPECT_EQ(uid.at("columnName"), "user_ID");
  // The part after the underscore keeps its capitals: user_ID gives User + ID for Go, and the JSON
  // name only lowers the first letter, giving userID.
  EXPECT_EQ(uid.at("goField"), "UserID");
  EXPECT_EQ(uid.at("jsonField"), "userID");
  EXPECT_EQ(uid.at("goType"), "string");
  EXPECT_EQ(uid.at("isRequired"), "1");
  EXPECT_EQ(uid.at("required"), true);
  // The sort numbers are given before the audit columns are filtered out: id holds 1 although this
  // list does not show it, so the first entry here has 2.
  EXPECT_EQ(uid.at("sort"), 2);
  // Column records carry all three times.
  EXPECT_TRUE(uid.contains("createdAt"));
  EXPECT_TRUE(uid.contains("updatedAt"));
  EXPECT_EQ(uid.at("deletedAt"), nullptr);
  EXPECT_EQ(uid.at("fkCol"), nullptr);
  const auto& n = list.at(1).as_object();
  EXPECT_EQ(n.at("goType"), "string");  // a bigint that is no key
  EXPECT_EQ(n.at("htmlType"), "input");
  // Nullability decides the flag: n allows NULL and gets "0", while user_ID is NOT NULL and got
  // "1".
  EXPECT_EQ(n.at("isRequired"), "0");
  const auto& at = list.at(2).as_object();
  EXPECT_EQ(at.at("goType"), "time.Time");
  EXPECT_EQ(at.at("htmlType"), "datetime");

  // The key column, seen in the tree with every column.
  auto tree = call("GET", "/api/v1/gen/tabletree");
  ASSERT_EQ(tree.at("data").as_array().size(), 1u) << tree;
  // The tree does not filter audit columns, so index 0 is id here, whereas index 0 of "list" was
  // user_ID.
  const auto& key = tree.at("data").at(0).at("columns").at(0).as_object();
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{{"columnName", "id"},
                                                                             {"goField", "Id"},
                                                                             {"jsonField", "id"},
                                                                             {"goType", "int"},
                                                                             {"htmlType", "input"},
                                                                             {"isPk", "1"},
                                                                             {"isRequired", "1"},
                                                                             {"queryType", "EQ"},
                                                                             {"isInsert", "1"}})
    EXPECT_EQ(key.at(k), json::value(v)) << k;
  // The flags exist twice, as the texts "1" in isPk and isRequired and as these booleans, and both
  // forms have to agree.
  EXPECT_EQ(key.at("pk"), true);
  EXPECT_EQ(key.at("required"), true);
  EXPECT_EQ(key.at("sort"), 1);

  // A column named ID.
  const int64_t card = import("sys_id_card");
  // The same address without an id looks the record up by table name; the answer has the same
  // shape.
  auto card_info = call("GET", "/api/v1/sys/tables/info?tableName=sys_id_card");
  EXPECT_EQ(card_info.at("data").at("info").at("tableId"), card);
  EXPECT_EQ(card_info.at("data").at("info").at("tableComment"), "ID cards");
  // Only the first letter is lowered, so ID becomes iD and not id.
  EXPECT_EQ(card_info.at("data").at("info").at("pkJsonField"), "iD");
  // The audit list is matched as MySQL matches names, without regard to
  // case: ID is left out of "list" like id; the tree shows it.
  ASSERT_EQ(card_info.at("data").at("list").as_array().size(), 1u) << card_info;
  EXPECT_EQ(card_info.at("data").at("list").at(0).at("columnComment"), "a note");
  auto trees = call("GET", "/api/v1/gen/tabletree");
  // Index 1 relies on the tree showing tables in the order of their import: sys_user_info first,
  // sys_id_card second.
  const auto& card_id = trees.at("data").at(1).at("columns").at(0);
  EXPECT_EQ(card_id.at("columnName"), "ID");
  EXPECT_EQ(card_id.at("jsonField"), "iD");
  EXPECT_EQ(card_id.at("goField"), "ID");

  // A table id that is not a number reads as none: the first imported table.
  EXPECT_EQ(call("GET", "/api/v1/sys/tables/info/abc").at("data").at("info").at("tableName"), "sys_user_info");
  // A number without a record is an error, in contrast to "abc" above. The lookup by name on the
  // next line reports its miss with a text of its own.
  EXPECT_EQ(Msg(call("GET", "/api/v1/sys/tables/info/999999")), "record not found");
  EXPECT_EQ(Msg(call("GET", "/api/v1/sys/tables/info?tableName=nope")), "抱歉未找到相关信息");

  // The imported-tables page: no columns read.
  auto page = call("GET", "/api/v1/sys/tables/page?tableName=sys_user_info");
  EXPECT_EQ(Msg(page), "查询成功");
  ASSERT_EQ(page.at("data").at("count"), 1) << page;
  // The page leaves the key in place with null, so a client can tell "not read" from an empty
  // list.
  EXPECT_EQ(page.at("data").at("list").at(0).at("columns"), nullptr);
  EXPECT_EQ(call("GET", "/api/v1/sys/tables/page?tableComment=ID%20cards").at("data").at("count"), 1);
}

TEST_F(TableMetadata, ImportListsAndFailures) {
  // The page is made large because has() below searches only the rows of the page it is given, not
  // the whole schema.
  auto before = call("GET", "/api/v1/db/tables/page?pageSize=100");
  EXPECT_EQ(before.at("data").at("pageIndex"), 1);
  EXPECT_EQ(before.at("data").at("pageSize"), 100);
  // Takes a whole answer, not a list, so that the answers from before and after an import can be
  // passed as they are.
  const auto has = [](const json::value& page, const std::string& name) {
    for (const auto& t : page.at("data").at("list").as_array())
      if (t.at("tableName") == json::value(name)) return true;
    return false;
  };
  EXPECT_TRUE(has(before, "sys_user_info"));
  EXPECT_TRUE(has(before, "sys_post"));

  // The second name does not exist (or is empty): the first stays imported.
  auto partly = call("POST", "/api/v1/sys/tables/info?tables=sys_user_info,nope");
  // Names are imported one by one in the order given. The failure of the second makes the whole
  // answer an error, yet the work done for the first is not taken back.
  EXPECT_EQ(partly.at("code"), 500);
  EXPECT_EQ(Msg(partly), "record not found");
  auto after = call("GET", "/api/v1/db/tables/page?pageSize=100");
  // The schema page leaves out tables that already have a record. That is how the partial import
  // shows: the name is gone and the count is down by exactly one.
  EXPECT_FALSE(has(after, "sys_user_info"));
  EXPECT_EQ(after.at("data").at("count").as_int64(), before.at("data").at("count").as_int64() - 1);

  EXPECT_EQ(Msg(call("POST", "/api/v1/sys/tables/info")), "table name cannot be empty！");
  // The trailing comma yields an empty second name. sys_id_card comes before it and is imported
  // all the same, which the total of 3 further down counts on.
  EXPECT_EQ(Msg(call("POST", "/api/v1/sys/tables/info?tables=sys_id_card,")), "table name cannot be empty！");
  EXPECT_EQ(Msg(call("GET", "/api/v1/db/columns/page")), "table name cannot be empty！");
  // The whole object is compared: an empty name is answered like a missing one, with no further
  // keys.
  EXPECT_EQ(call("GET", "/api/v1/db/columns/page?tableName="),
            json::parse(R"({"code":500,"msg":"table name cannot be empty！"})"));

  // A second import adds a second record with columns of its own.
  import("sys_user_info");
  EXPECT_EQ(call("GET", "/api/v1/sys/tables/page?tableName=sys_user_info").at("data").at("count"), 2);
  // Two records of a table with four columns: 2 * 4 = 8. Columns shared between the records would
  // give 4.
  EXPECT_EQ(count_of("sys_columns WHERE table_id IN (SELECT table_id FROM sys_tables WHERE table_name = "
                     "'sys_user_info')"),
            "8");

  // Paging: an index below 1 reads the first page, a value that is no number reads as 0.
  auto zero = call("GET", "/api/v1/sys/tables/page?pageIndex=x&pageSize=1");
  EXPECT_EQ(Msg(zero), "查询成功");
  // The answer echoes the index as it was read, 0, although the rows are those of page 1.
  EXPECT_EQ(zero.at("data").at("pageIndex"), 0);
  EXPECT_EQ(zero.at("data").at("list").as_array().size(), 1u);
  // Two records of sys_user_info and one of sys_id_card, the latter from the import that ended in
  // an error. The count ignores the page size of 1.
  EXPECT_EQ(zero.at("data").at("count"), 3);
  EXPECT_EQ(call("GET", "/api/v1/sys/tables/page?pageIndex=2&pageSize=1").at("data").at("list").as_array().size(), 1u);
  EXPECT_EQ(call("GET", "/api/v1/sys/tables/page?pageIndex=-5").at("data").at("list").as_array().size(), 3u);

  // Delete: both ids and their columns; ids that are no number remove nothing.
  const std::string ids =
      db().Scalar("SELECT GROUP_CONCAT(table_id ORDER BY table_id) FROM sys_tables WHERE table_name = 'sys_user_info'");
  // Read before the deletion, to show afterwards that the right record survived. It was imported
  // between the two that go, so a deletion by id range would take it along.
  const std::string kept = db().Scalar("SELECT table_id FROM sys_tables WHERE table_name = 'sys_id_card'");
  const std::string columns_before = count_of("sys_columns");
  // For a read, "abc" picks the first imported table; for a deletion it must match nothing. The
  // answer still reports success, so only the row count can show that nothing went.
  auto none = call("DELETE", "/api/v1/sys/tables/info/abc");
  EXPECT_EQ(Msg(none), "删除成功");
  EXPECT_EQ(none.at("data"), nullptr);
  EXPECT_EQ(count_of("sys_columns"), columns_before);
  // One address takes several ids, separated by commas as GROUP_CONCAT writes them.
  EXPECT_EQ(Msg(call("DELETE", "/api/v1/sys/tables/info/" + ids)), "删除成功");
  EXPECT_EQ(count_of("sys_tables"), "1");
  EXPECT_EQ(db().Scalar("SELECT table_id FROM sys_tables"), kept);
  // Of 4 + 2 + 4 columns the two of sys_id_card remain. The next check ties them to the kept
  // record, so no orphans are left.
  EXPECT_EQ(count_of("sys_columns"), "2");
  EXPECT_EQ(count_of("sys_columns WHERE table_id = " + kept), "2");
}

// One request mixes what an update has to tell apart: zero values and real ones, a foreign table
// with a record and one without, and a column id that is not stored.
TEST_F(TableMetadata, UpdateKeepsZeroValuesAndFillsForeignKeyNames) {
  const int64_t id = import("sys_user_info");
  const int64_t card = import("sys_id_card");
  auto got = call("GET", "/api/v1/sys/tables/info/" + std::to_string(id));
  // "list" leaves id out, so index 0 is user_ID and index 1 is n.
  const int64_t uid = got.at("data").at("list").at(0).at("columnId").as_int64();
  const int64_t n = got.at("data").at("list").at(1).at("columnId").as_int64();
  // The import's own remark would not show whether an empty one in the body overwrites it, so a
  // known value is put there first.
  db().Exec("UPDATE sys_tables SET remark = 'kept' WHERE table_id = " + std::to_string(id));

  // false and "" are sent on purpose, next to functionName with a real value. The first column
  // names a table that was never imported, the second one that was, and the third has an id
  // without a row.
  const std::string body = R"({"tableId":)" + std::to_string(id) +
                           R"(,"crud":false,"remark":"","functionName":"Users","columns":[{"columnId":)" +
                           std::to_string(uid) + R"(,"fkTableName":"sys_dept_info","dictType":"d1"},{"columnId":)" +
                           std::to_string(n) + R"(,"fkTableName":"sys_id_card"},{"columnId":999999,"isPk":"1"}]})";
  auto updated = call("PUT", "/api/v1/sys/tables/info", body);
  EXPECT_EQ(Msg(updated), "修改成功") << updated;
  const auto& columns = updated.at("data").at("columns");
  EXPECT_EQ(columns.at(0).at("fkTableNameClass"), "SysDeptInfo");
  // sys_dept_info has no record: its class name can still be formed from the table name, but the
  // package stays empty. sys_id_card is imported, so its column gets both.
  EXPECT_EQ(columns.at(0).at("fkTableNamePackage"), "");
  EXPECT_EQ(columns.at(1).at("fkTableNameClass"), "SysIdCard");
  EXPECT_EQ(columns.at(1).at("fkTableNamePackage"), "sys-id-card");
  // The zero values count as "not sent": crud is still 1 and the remark is still there, while
  // function_name changed. A client cannot clear a field through this request.
  EXPECT_EQ(db().Rows("SELECT crud, remark, function_name FROM sys_tables WHERE table_id = " + std::to_string(id)),
            (std::vector<std::vector<std::string>>{{"1", "kept", "Users"}}));
  // column_name was not in the body and must survive. In MySQL, CONCAT gives NULL as soon as one
  // part is NULL, so a lost value cannot pass unnoticed.
  EXPECT_EQ(db().Scalar("SELECT CONCAT(fk_table_name_class, '/', dict_type, '/', column_name) FROM sys_columns "
                        "WHERE column_id = " +
                        std::to_string(uid)),
            "SysDeptInfo/d1/user_ID");
  EXPECT_EQ(db().Scalar("SELECT fk_table_name_package FROM sys_columns WHERE column_id = " + std::to_string(n)),
            "sys-id-card");
  // A column without a stored row is not created.
  EXPECT_EQ(count_of("sys_columns WHERE column_id = 999999"), "0");
  // Naming a table as a foreign table must not touch that table's own columns.
  EXPECT_EQ(count_of("sys_columns WHERE table_id = " + std::to_string(card)), "2");

  // A body that does not parse.
  auto refused = raw("PUT", "/api/v1/sys/tables/info", "{");
  // The HTTP status and the code in the body differ here, 400 against 500, which is why raw() is
  // used.
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(json::parse(refused.body), json::parse(R"({"code":500,"msg":"数据解析失败"})"));
}

TEST_F(TableMetadata, AFailingColumnWriteLeavesNothingOfItsRequest) {
  // A column comment longer than the 128 characters sys_columns keeps.
  db().Exec("CREATE TABLE sys_long_note (note VARCHAR(10) COMMENT '" + std::string(200, 'c') + "')");
  // The table that can be stored comes first, so the test shows that the failure undoes only the
  // refused table.
  auto refused = call("POST", "/api/v1/sys/tables/info?tables=sys_id_card,sys_long_note");
  EXPECT_EQ(refused.at("code"), 500);
  // The message is the database's own, so only its fixed part is compared.
  EXPECT_NE(Msg(refused).find("Data too long"), std::string::npos) << refused;
  // The table before it stays; the refused table leaves neither row nor columns.
  EXPECT_EQ(count_of("sys_tables WHERE table_name = 'sys_id_card'"), "1");
  EXPECT_EQ(count_of("sys_tables WHERE table_name = 'sys_long_note'"), "0");
  // Both belong to sys_id_card. A column row left over from sys_long_note would make it 3.
  EXPECT_EQ(count_of("sys_columns"), "2");

  // An update whose second column cannot be stored: the table row and the
  // first column keep their values.
  const std::string id = db().Scalar("SELECT table_id FROM sys_tables WHERE table_name = 'sys_id_card'");
  const auto rows = db().Rows("SELECT column_id FROM sys_columns WHERE table_id = " + id + " ORDER BY sort");
  ASSERT_EQ(rows.size(), 2u);
  // The value that does not fit sits in the second column. In first place it would fail before
  // another column was written, and the test could not tell an undone write from one that never
  // happened.
  const std::string body = R"({"tableId":)" + id + R"(,"remark":"changed","columns":[{"columnId":)" + rows[0][0] +
                           R"(,"dictType":"changed"},{"columnId":)" + rows[1][0] + R"(,"isPk":"too long"}]})";
  auto failed = call("PUT", "/api/v1/sys/tables/info", body);
  EXPECT_EQ(failed.at("code"), 500);
  EXPECT_NE(Msg(failed).find("Data too long"), std::string::npos) << failed;
  // COALESCE lets NULL and an empty text both count as unchanged; only "changed" would fail.
  EXPECT_EQ(db().Scalar("SELECT COALESCE(remark, '') FROM sys_tables WHERE table_id = " + id), "");
  EXPECT_EQ(db().Scalar("SELECT COALESCE(dict_type, '') FROM sys_columns WHERE column_id = " + rows[0][0]), "");
}

TEST_F(TableMetadata, RecordsNeedARoleThatMayTheSchemaPagesDoNot) {
  const std::string editor = console_->TokenOfRole("editor");
  const auto refusal = json::parse(R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})");
  for (const char* target : {"/api/v1/sys/tables/page", "/api/v1/sys/tables/info", "/api/v1/gen/tabletree"})
    EXPECT_EQ(console_->CallAs(editor, "GET", target), refusal) << target;
  // Refusing is not enough: the count on the next line shows that the import did not run before
  // the role was checked.
  EXPECT_EQ(console_->CallAs(editor, "POST", "/api/v1/sys/tables/info?tables=sys_user_info"), refusal);
  EXPECT_EQ(count_of("sys_tables"), "0");
  // The same role that was refused above gets this page, so a valid login is all it asks for.
  EXPECT_EQ(Msg(console_->CallAs(editor, "GET", "/api/v1/db/tables/page")), "查询成功");
  EXPECT_EQ(console_->CallAs("", "GET", "/api/v1/db/tables/page"),
            json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
  // Without a token the answer is 401 even for a page that needs a role, so the login is checked
  // before the role.
  EXPECT_EQ(console_->CallAs("", "GET", "/api/v1/gen/tabletree"),
            json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
}

// Uses a console directly, because the fixture's SetUp is tied to MariaDB. What reads the schema
// is refused on PostgreSQL, while the pages over stored records work.
TEST(TableMetadataOnPostgres, SchemaPagesRefuseTheRecordsServe) {
  e2e::Console console("postgres");
  ASSERT_TRUE(console.ok());
  auto tables = console.Call("GET", "/api/v1/db/tables/page");
  EXPECT_EQ(tables.at("code"), 403);
  // This page has a code and a text of its own; the columns page and the import share another
  // pair.
  EXPECT_EQ(Msg(tables), "对不起，sqlite3 或 postgres 不支持代码生成！");
  EXPECT_EQ(console.Call("GET", "/api/v1/db/columns/page?tableName=sys_post"),
            json::parse(R"({"code":500,"msg":"目前只支持mysql数据库"})"));
  EXPECT_EQ(console.Call("POST", "/api/v1/sys/tables/info?tables=sys_post"),
            json::parse(R"({"code":500,"msg":"目前只支持mysql数据库"})"));
  auto page = console.Call("GET", "/api/v1/sys/tables/page");
  EXPECT_EQ(Msg(page), "查询成功");
  // Also shows that the refused import left no record behind.
  EXPECT_EQ(page.at("data").at("count"), 0);

  // Records written by hand read, change and go as on MySQL.
  console.db().Exec("INSERT INTO sys_tables (table_name, class_name, crud, remark) VALUES ('pg_t', 'PgT', true, 'r')");
  const std::string id = console.db().Scalar("SELECT table_id FROM sys_tables");
  // The import is not available here, so the rows are written by hand. Of the two names, id counts
  // as an audit column: "list" shows one column and the tree shows two.
  console.db().Exec("INSERT INTO sys_columns (table_id, column_name) VALUES (" + id + ", 'name'), (" + id + ", 'id')");
  const std::string column = console.db().Scalar("SELECT column_id FROM sys_columns WHERE column_name = 'name'");
  auto got = console.Call("GET", "/api/v1/sys/tables/info/" + id);
  ASSERT_EQ(got.at("data").at("list").as_array().size(), 1u) << got;
  EXPECT_EQ(got.at("data").at("info").at("className"), "PgT");
  auto updated = console.Call(
      "PUT", "/api/v1/sys/tables/info",
      R"({"tableId":)" + id + R"(,"crud":false,"columns":[{"columnId":)" + column + R"(,"fkTableName":"pg_t"}]})");
  EXPECT_EQ(Msg(updated), "修改成功") << updated;
  // The column refers to its own table. The record was written without a module name, yet the
  // package comes out as pg-t, formed from the table name.
  EXPECT_EQ(console.db().Scalar("SELECT fk_table_name_class || '/' || fk_table_name_package FROM sys_columns WHERE "
                                "column_id = " +
                                column),
            "PgT/pg-t");
  // PostgreSQL keeps crud as a boolean; CASE turns it into a text that does not depend on how a
  // driver prints one. It stays on, since the false in the body is a zero value here too.
  EXPECT_EQ(console.db().Scalar("SELECT CASE WHEN crud THEN 'on' ELSE 'off' END FROM sys_tables"), "on");
  EXPECT_EQ(console.Call("GET", "/api/v1/gen/tabletree").at("data").at(0).at("columns").as_array().size(), 2u);
  EXPECT_EQ(Msg(console.Call("DELETE", "/api/v1/sys/tables/info/" + id)), "删除成功");
  // The deletion takes the columns along with the table's record, as on MariaDB.
  EXPECT_EQ(console.db().Scalar("SELECT COUNT(*) FROM sys_columns"), "0");
  EXPECT_EQ(console.db().Scalar("SELECT COUNT(*) FROM sys_tables"), "0");
}

}  // namespace
