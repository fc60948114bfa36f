// The game's small shared tables on "/game-server" (redeem codes, their use
// records, mute words, item names) over the game fixture's MariaDB
// databases, and the operation-log query on "/game-log" over the console
// database on MariaDB and on PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "console.h"
#include "game_fixture.h"
#include "wait.h"

namespace {

using e2e::Msg;

using Rows = std::vector<std::vector<std::string>>;

// The whole body of a refusal when the request does not bind, shared by the mute word and
// operation-log checks. It is compared as raw text, so spacing counts.
const auto kInvalidBody = R"({"error":"无效的请求数据"})";

// The tables exist but hold no rows. The three Shared lists then answer null, whereas the item
// names answer an empty array; a client has to cope with both forms.
TEST(GameStaticsArea, EmptyTablesAnswerNullListsAndNoItemNames) {
  testsupport::GameDatabases game;
  e2e::Console console("mysql", {}, game.GameFiles());
  ASSERT_TRUE(console.ok());
  for (const char* route : {"/getRedeemCode", "/getRedeemCodeRecord", "/getMuteWords"}) {
    auto a = console.Call("GET", std::string("/api/v1/game-server") + route);
    EXPECT_EQ(a.at("code"), 200) << route;
    EXPECT_EQ(Msg(a), "查询成功") << route;
    EXPECT_TRUE(a.at("data").is_null()) << route;
  }
  auto items = console.Call("GET", "/api/v1/game-server/getItemConfig");
  EXPECT_EQ(Msg(items), "查询成功");
  EXPECT_EQ(items.at("data"), boost::json::array{});
}

TEST(GameStaticsArea, ListsEveryReadableRowWithExact64BitNumbers) {
  testsupport::GameDatabases game;
  // 18446744073709551615 is 2^64 - 1 and 9223372036854775807 is 2^63 - 1. The first does not fit a
  // signed 64-bit integer, and a double holds neither exactly, so a detour through either type
  // would change the digits.
  game.Exec("Shared",
            "INSERT INTO `redeem_code` VALUES (18446744073709551615, 'MAX', 2, 9223372036854775807, 3, 1),"
            " (7, 'SEVEN', -1, -9223372036854775807, 0, 0)");
  // Rows the game side's reader cannot read are skipped.
  game.Exec("Shared", "INSERT INTO `redeem_code` (`CodeUID`, `Code`, `CodeGroup`) VALUES (8, 'NULL GROUP', NULL)");
  game.Exec(
      "Shared",
      "INSERT INTO `redeem_code_record` VALUES (18446744073709551614, 18446744073709551615, 'MAX', 2, 1700000000)");
  // The NULL code makes record 9 unreadable; it must be missing from the list below without
  // costing the other record.
  game.Exec("Shared", "INSERT INTO `redeem_code_record` (`RecordUID`, `Code`) VALUES (9, NULL)");
  game.Exec("Config", "INSERT INTO `item_config` VALUES (1001, '金币'), (1002, NULL), (1003, '钻石')");

  e2e::Console console("mysql", {}, game.GameFiles());
  ASSERT_TRUE(console.ok());

  // The raw body is searched because parsing could hide how the digits were written. Finding one
  // object in it also fixes the order of its fields, while leaving the order of the rows open.
  auto codes = console.Exchange("GET", "/api/v1/game-server/getRedeemCode");
  EXPECT_NE(codes.body.find(R"({"CodeUID":18446744073709551615,"Code":"MAX","CodeGroup":2,)"
                            R"("CodeConfigID":9223372036854775807,"UsedTimes":3,"States":1})"),
            std::string::npos)
      << codes.body;
  auto code_list = boost::json::parse(codes.body).at("data").as_array();
  // Three rows were inserted; the one with the NULL group is skipped.
  ASSERT_EQ(code_list.size(), 2u) << codes.body;
  for (const auto& code : code_list) {
    if (code.at("Code") == "SEVEN") {
      // One above the smallest signed 64-bit value, checked after parsing: it must come back as an
      // integer with its last digit intact.
      EXPECT_EQ(code.at("CodeConfigID"), -9223372036854775807);
    }
  }

  // The searched text includes both brackets of the array, so it matches only if this record is
  // the sole one listed.
  auto records = console.Exchange("GET", "/api/v1/game-server/getRedeemCodeRecord");
  EXPECT_NE(records.body.find(R"("data":[{"RecordUID":18446744073709551614,"RoleID":18446744073709551615,)"
                              R"("Code":"MAX","CodeGroup":2,"Time":1700000000}])"),
            std::string::npos)
      << records.body;

  // Item 1002 has a NULL name and is left out; the other two keep their order.
  auto items = console.Call("GET", "/api/v1/game-server/getItemConfig");
  EXPECT_EQ(items.at("data"),
            boost::json::parse(R"([{"ItemID":1001,"ItemName":"金币"},{"ItemID":1003,"ItemName":"钻石"}])"));
  const auto& out = console.server().Out();
  // The column index counts from 0: CodeUID is 0, Code is 1 and CodeGroup is 2. A skipped row
  // leaves this line as its trace.
  EXPECT_NE(out.find("[Error]scan redeem_code err=Scan error on column index 2, name \"CodeGroup\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("[Error]scan item_config err="), std::string::npos) << out;
}

TEST(GameStaticsArea, MuteWordsAreAddedAsSentAndDeletedById) {
  testsupport::GameDatabases game;
  e2e::Console console("mysql", {}, game.GameFiles());
  ASSERT_TRUE(console.ok());

  // Three variations on one insert: a plain word, a body with an id of its own and a lower-case
  // first letter in the key, and a word with spaces around and inside it. All are accepted.
  for (const char* body : {R"({"MuteWords":"abc"})", R"({"ID":99,"muteWords":"abc"})", R"({"MuteWords":"  x y "})"}) {
    auto a = console.Call("PUT", "/api/v1/game-server/addMuteWords", body);
    EXPECT_EQ(a.at("code"), 200) << body;
    EXPECT_EQ(a.at("data"), true) << body;
    EXPECT_EQ(Msg(a), "发送成功") << body;
  }
  // Ordered by id, the rows stand in the order they were added, which lets the checks below match
  // them to the bodies by position.
  const Rows stored = game.Rows("Shared", "SELECT `ID`, `MuteWord` FROM `sp_mute_words` ORDER BY `ID`");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0][1], "abc");
  EXPECT_EQ(stored[1][1], "abc");
  // The id in the body is ignored and the row gets another one. The duplicate "abc" is stored as a
  // second row.
  EXPECT_NE(stored[1][0], "99");
  EXPECT_EQ(stored[2][1], "  x y ");

  auto list = console.Call("GET", "/api/v1/game-server/getMuteWords");
  ASSERT_TRUE(list.at("data").is_array()) << list;
  // The id comes from the stored row, so the check does not depend on where the numbering starts.
  EXPECT_EQ(list.at("data").as_array()[0], boost::json::parse(R"({"ID":)" + stored[0][0] + R"(,"MuteWords":"abc"})"));

  // Bodies that do not bind, and deletes without an id.
  struct Case {
    const char* route;
    std::string body;
    std::string answer;
  } refused[] = {
      {"/addMuteWords", "not json", kInvalidBody},
      {"/addMuteWords", "null", kInvalidBody},
      {"/addMuteWords", R"({"MuteWords":5})", kInvalidBody},
      {"/addMuteWords", "", kInvalidBody},
      {"/addMuteWords", R"(["abc"])", kInvalidBody},
      {"/deleteMuteWords", R"({"ID":"1"})", kInvalidBody},
      {"/deleteMuteWords", "null", kInvalidBody},
      {"/deleteMuteWords", R"({"ID":0})", R"({"error":"缺少 ID"})"},
      {"/deleteMuteWords", "{}", R"({"error":"缺少 ID"})"},
  };
  // Bodies that do not bind, such as an id sent as the text "1", get the general refusal. `{}`
  // does bind and leaves the id at 0, so it gets the same "缺少 ID" answer as an explicit 0.
  for (const auto& c : refused) {
    auto r = console.Exchange("PUT", std::string("/api/v1/game-server") + c.route, c.body);
    EXPECT_EQ(r.status, 400) << c.route << " " << c.body;
    EXPECT_EQ(r.body, c.answer) << c.route << " " << c.body;
  }
  // Still the three words from above: no refused request added or deleted anything.
  EXPECT_EQ(game.Rows("Shared", "SELECT COUNT(*) FROM `sp_mute_words`"), (Rows{{"3"}}));

  const std::string id_body = R"({"ID":)" + stored[0][0] + "}";
  auto deleted = console.Call("PUT", "/api/v1/game-server/deleteMuteWords", id_body);
  EXPECT_EQ(deleted.at("data"), true);
  EXPECT_EQ(Msg(deleted), "删除成功");
  // Deleting the same id again is still HTTP 200 with code 200; only `data` and the message tell
  // that no row was found.
  auto again = console.Exchange("PUT", "/api/v1/game-server/deleteMuteWords", id_body);
  EXPECT_EQ(again.status, 200);
  auto again_json = boost::json::parse(again.body);
  EXPECT_EQ(again_json.at("code"), 200);
  EXPECT_EQ(again_json.at("data"), false);
  EXPECT_EQ(Msg(again_json), "未找到该记录");
  EXPECT_EQ(game.Rows("Shared", "SELECT COUNT(*) FROM `sp_mute_words`"), (Rows{{"2"}}));
}

// The console gets neither the Shared nor the Config pool. The routes differ in how they report
// that: lists and additions pass on the pool's error, a deletion answers its own general message,
// and the item names still claim success.
TEST(GameStaticsArea, WithoutThePoolsListsFailAndItemNamesAreNull) {
  testsupport::GameDatabases game;
  e2e::Console console("mysql", {}, game.GameFiles({.pools = {"Module", "User"}}));
  ASSERT_TRUE(console.ok());

  for (const char* route : {"/getRedeemCode", "/getRedeemCodeRecord", "/getMuteWords"}) {
    auto a = console.Call("GET", std::string("/api/v1/game-server") + route);
    EXPECT_EQ(a.at("code"), 500) << route;
    EXPECT_EQ(Msg(a), "Shared db pool not inited") << route;
  }
  auto add = console.Call("PUT", "/api/v1/game-server/addMuteWords", R"({"MuteWords":"abc"})");
  EXPECT_EQ(add.at("code"), 500);
  EXPECT_EQ(Msg(add), "Shared db pool not inited");
  auto del = console.Call("PUT", "/api/v1/game-server/deleteMuteWords", R"({"ID":1})");
  EXPECT_EQ(del.at("code"), 500);
  EXPECT_EQ(Msg(del), "删除失败");
  auto items = console.Call("GET", "/api/v1/game-server/getItemConfig");
  EXPECT_EQ(items.at("code"), 200);
  EXPECT_EQ(Msg(items), "查询成功");
  // Null here, against the empty array of an empty table: the only sign in the answer that the
  // pool is missing. The cause itself goes to the log.
  EXPECT_TRUE(items.at("data").is_null());
  const auto& out = console.server().Out();
  EXPECT_NE(out.find("[Error]serverTool.GetDBPoolManager().GetConn(Shared) err=Shared db pool not inited"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[Error]serverTool.GetDBPoolManager().GetConn(Config) err=Config db pool not inited"),
            std::string::npos);
}

// The operation-log query, on each console database.
class OperateLogQuery : public ::testing::TestWithParam<std::string> {};

// MariaDB quotes names with backticks and PostgreSQL with double quotes. The quotes are needed on
// PostgreSQL, which folds unquoted names to lower case and would not find a column such as
// "ReqUrl".
std::string quoted(const std::string& driver, const std::string& column) {
  return driver == "mysql" ? "`" + column + "`" : "\"" + column + "\"";
}

// Gives the URLs in the order listed. A null list becomes an empty vector, so a check for null has
// to look at the answer itself.
std::vector<std::string> urls_of(const boost::json::value& answer) {
  std::vector<std::string> out;
  const auto& list = answer.at("data").at("list");
  if (list.is_null()) return out;
  for (const auto& row : list.as_array()) out.emplace_back(row.at("ReqUrl").as_string());
  return out;
}

// Rows with fixed times make the filters predictable, and real requests show that the server
// writes the log itself. Both are in place and counted before the first query, since a row
// arriving later would change the totals.
TEST_P(OperateLogQuery, FiltersPagesAndCountsTheWholeTable) {
  const std::string driver = GetParam();
  testsupport::GameDatabases game;
  e2e::Console console(driver, {}, game.GameFiles());
  ASSERT_TRUE(console.ok());

  // Old rows of known times, then a few game requests of admin and of another user.
  const auto q = [&](const char* c) { return quoted(driver, c); };
  // Times of 100 to 500 seconds lie far before those of the live requests, which therefore sort
  // first. Each row serves a filter: another operator, a URL without "game", and "gaXme", which
  // only a wildcard pattern matches.
  console.db().Exec("INSERT INTO operate_logs (" + q("OperateRole") + "," + q("ReqUrl") + "," + q("OperateTime") + "," +
                    q("StatusCode") +
                    ") VALUES ('admin','/old/game/100',100,200),"
                    "('admin','/old/game/200',200,200),('admin','/old/other/300',300,200),"
                    "('someone','/old/game/400',400,200),('admin','/old/gaXme/500',500,200)");
  ASSERT_EQ(console.Call("GET", "/api/v1/game-server/getServerList").at("code"), 200);
  ASSERT_EQ(console.Call("GET", "/api/v1/game-server/getMuteWords?n=2").at("code"), 200);
  // Another operator of role admin, logged as "user<its id>".
  ASSERT_EQ(console.CallAs(console.TokenOfRole("admin"), "GET", "/api/v1/game-server/getRedeemCode").at("code"), 200);
  // TokenOfRole's user is found by the name "holder-admin". The log names it by id, so it is not
  // mixed up with the seeded "admin" although both have the same role.
  const std::string other =
      "user" + console.db().Scalar("SELECT user_id FROM sys_user WHERE username = 'holder-admin'");
  // Each request's row is written after its answer: the five old rows and three new ones.
  std::string total;
  // The lambda stores each count it reads, so `total` holds the last one when the wait ends.
  testsupport::WaitUntil([&] { return (total = console.db().Scalar("SELECT COUNT(*) FROM operate_logs")) == "8"; });

  const std::string route = "/api/v1/game-log/queryOperateLogs";
  auto a = console.Call("PUT", route, R"({"OperateRole":"admin","ReqUrl":"game","PageIndex":1,"PageSize":10})");
  EXPECT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(Msg(a), "查询成功");
  // The count ignores the filter: it is that of all eight rows, although only four match.
  EXPECT_EQ(std::to_string(a.at("data").at("count").as_int64()), total);
  EXPECT_EQ(a.at("data").at("pageIndex"), 1);
  EXPECT_EQ(a.at("data").at("pageSize"), 10);
  // The two requests may share a second, and rows of one second have no order of their own.
  auto urls = urls_of(a);
  // Two live requests and the old rows 200 and 100. The other old rows fail on the operator or the
  // URL, and getRedeemCode was logged under the other user.
  ASSERT_EQ(urls.size(), 4u) << a;
  // Only the two live rows are sorted; the old ones stay as answered, so newest first is still
  // checked for them.
  std::sort(urls.begin(), urls.begin() + 2);
  EXPECT_EQ(urls, (std::vector<std::string>{"/api/v1/game-server/getMuteWords?n=2", "/api/v1/game-server/getServerList",
                                            "/old/game/200", "/old/game/100"}));
  const auto& first = a.at("data").at("list").as_array()[0].as_object();
  std::vector<std::string> keys;
  for (const auto& [k, v] : first) keys.emplace_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"UID", "OperateRole", "OperateIP", "ReqUrl", "OperateTime", "StatusCode",
                                            "Content"}));
  EXPECT_EQ(first.at("OperateRole"), "admin");

  // The window 150 to 300 returns the row at 300, so its end is included. With 200 to 200 or 400
  // to 100 the start is not below the end, and the times are ignored rather than matching nothing:
  // the first of these returns all five old rows.
  struct Case {
    std::string body;
    std::vector<std::string> urls;
  } cases[] = {
      // A window only when start < end.
      {R"({"OperateRole":"admin","OperateStartTime":150,"OperateEndTime":300,"PageIndex":1,"PageSize":10})",
       {"/old/other/300", "/old/game/200"}},
      {R"({"ReqUrl":"/old/","OperateStartTime":200,"OperateEndTime":200,"PageIndex":1,"PageSize":10})",
       {"/old/gaXme/500", "/old/game/400", "/old/other/300", "/old/game/200", "/old/game/100"}},
      {R"({"ReqUrl":"/old/","OperateStartTime":400,"OperateEndTime":100,"PageIndex":1,"PageSize":2})",
       {"/old/gaXme/500", "/old/game/400"}},
      // The operator's '_' and '%' are wildcards.
      {R"({"ReqUrl":"/old/ga_me","PageIndex":1,"PageSize":10})", {"/old/gaXme/500"}},
      {R"({"ReqUrl":"old%300","PageIndex":1,"PageSize":10})", {"/old/other/300"}},
      {R"({"OperateRole":")" + other + R"(","PageIndex":1,"PageSize":10})", {"/api/v1/game-server/getRedeemCode"}},
      // Pages: the second of two; page 0 wraps to an empty page; no size, no rows.
      {R"({"ReqUrl":"/old/","PageIndex":2,"PageSize":2})", {"/old/other/300", "/old/game/200"}},
      {R"({"ReqUrl":"/old/","PageIndex":0,"PageSize":2})", {}},
      {R"({"ReqUrl":"/old/","PageIndex":1})", {}},
      {R"({"OperateRole":"nobody","PageIndex":1,"PageSize":10})", {}},
  };
  // Page 2 of size 2 skips the rows 500 and 400 and returns 300 and 200. An empty page is still a
  // success with code 200, whether its cause is the filter, the page number or the missing size.
  for (const auto& c : cases) {
    auto r = console.Call("PUT", route, c.body);
    EXPECT_EQ(r.at("code"), 200) << c.body << " " << r;
    EXPECT_EQ(urls_of(r), c.urls) << c.body;
  }
  auto none = console.Call("PUT", route, R"({"OperateRole":"nobody","PageIndex":3,"PageSize":7})");
  // Checked on the answer itself, because urls_of treats null and an empty array alike. The page
  // and size asked for are echoed even when nothing matches.
  EXPECT_TRUE(none.at("data").at("list").is_null());
  EXPECT_EQ(none.at("data").at("pageIndex"), 3);
  EXPECT_EQ(none.at("data").at("pageSize"), 7);

  // A negative page is refused as a body that does not bind, while page 0 above is accepted and
  // merely empty.
  for (const char* body : {"not json", "null", "", R"({"PageIndex":"1"})", R"({"PageIndex":-1})", "[1]"}) {
    auto r = console.Exchange("PUT", route, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, kInvalidBody) << body;
  }
  EXPECT_EQ(console.CallAs("", "PUT", route, "{}"),
            boost::json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
}

// The driver's name becomes the suffix of the test's name, where GoogleTest allows only letters,
// digits and underscores; a value added here has to keep to that.
INSTANTIATE_TEST_SUITE_P(ConsoleDatabases, OperateLogQuery, ::testing::Values("mysql", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
