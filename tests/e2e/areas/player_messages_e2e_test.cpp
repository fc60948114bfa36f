// Game notices, marquees and system mail ("/game-server"), as the seeded
// admin, over the game fixture's MariaDB databases, with a recorder as the
// game side's game-master and login endpoints. Days are cut at UTC+8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "console.h"
#include "game_fixture.h"
#include "http_recorder.h"

namespace {

using e2e::Msg;

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// Refused bodies are compared with this text byte for byte, so a change in spacing or wording
// fails the tests as well.
const char* const kInvalid = R"({"error":"无效的请求数据"})";

// Parses without throwing: text that is not JSON comes back as null, so a broken body fails a
// check that can print it instead of ending the test with an exception.
boost::json::value json_of(const std::string& text) {
  boost::system::error_code ec;
  auto v = boost::json::parse(text, ec);
  return ec ? boost::json::value(nullptr) : v;
}

// A console whose game side is `side`: game-master URL "/gm", login URL "/login".
class PlayerMessages : public ::testing::Test {
 protected:
  // Runs before a test body builds its Console, so the zone is already in the environment by then.
  // The last argument, 1, overwrites any TZ set outside.
  void SetUp() override { setenv("TZ", "Asia/Shanghai", 1); }

  // Without a port the fixture's files are passed on unchanged. With one, the Shared pool alone is
  // redirected and the other pools keep their settings, which lets a test cut off notices,
  // marquees and mail while the console still starts.
  std::map<std::string, std::string> files(std::optional<uint16_t> shared_port = std::nullopt) {
    auto out = game.GameFiles({.game_master_url = side.Url("/gm"), .login_url = side.Url("/login")});
    if (shared_port) {
      auto pools = boost::json::parse(out["config/mysqls.json"]);
      pools.at("Common").at("Shared").as_object()["DBPort"] = *shared_port;
      out["config/mysqls.json"] = boost::json::serialize(pools);
    }
    return out;
  }
  // The requests the game side received, once `count` have come.
  std::vector<testsupport::RecordedRequest> received(std::size_t count) {
    // The recorder is not cleared between calls, so the count is cumulative: after received(1),
    // received(2) waits for one more request and returns both. A timeout is a non-fatal failure
    // here and a shorter list still comes back, so callers must check the size before they index.
    EXPECT_TRUE(side.WaitForRequests(count, 5s)) << "fewer than " << count << " commands";
    return side.Requests();
  }
  // Checks one recorded request against the envelope of cmd, token, payload and t. The ASSERT
  // inside returns from this helper only, so the calling test carries on after a body that is not
  // an object.
  static void ExpectCommand(const testsupport::RecordedRequest& r, const std::string& path, int cmd,
                            const boost::json::value& payload) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, path);
    auto envelope = json_of(r.body);
    ASSERT_TRUE(envelope.is_object()) << r.body;
    EXPECT_EQ(envelope.at("cmd"), cmd) << r.body;
    EXPECT_EQ(envelope.at("token"), "") << r.body;
    EXPECT_EQ(envelope.at("payload"), payload) << r.body;
    // The time must be in seconds, within 30 of the moment of this check rather than of the
    // sending. A value in milliseconds would be far outside the range.
    EXPECT_NEAR(envelope.at("t").to_number<double>(), static_cast<double>(std::time(nullptr)), 30) << r.body;
  }

  // Both members outlive the Console, which is a local of the test body, so the databases and the
  // recorder are still there while the console shuts down.
  testsupport::GameDatabases game;
  testsupport::HttpRecorder side;
};

// The steps build on each other's rows and on a running total of commands, so adding or moving a
// call that sends a reload changes the final count of five.
TEST_F(PlayerMessages, NoticesAreStoredListedChangedAndRemoved) {
  e2e::Console console("mysql", {}, files());
  ASSERT_TRUE(console.ok());
  // A reload carries no details: the payload is an empty object, whatever was changed.
  const boost::json::value notice_reload = boost::json::object{};

  auto empty = console.Call("GET", "/api/v1/game-server/listGameNotice");
  EXPECT_EQ(Msg(empty), "查询成功");
  // An empty table lists as [], not null. Null is what the same call gives when the database
  // cannot be reached, as the last test shows.
  EXPECT_EQ(empty.at("data"), boost::json::array{});

  // StartTime is 2^53 + 1, which a double cannot hold, so it survives only if it stays an integer
  // all the way to the table and back. NoticeID 77 is there to be ignored.
  const std::string notice =
      R"({"NoticeID":77,"StartTime":9007199254740993,"EndTime":-5,"NoticeType":2,"TagType":3,"ServerIDs":[1,2],)"
      R"("NoticeTitle":"标题","NoticeContent":"正文","NoticePic":"p.png","New":1,"Top":0,"Hot":1,"Status":4})";
  auto created = console.Call("PUT", "/api/v1/game-server/createGameNotice", notice);
  EXPECT_EQ(created.at("code"), 200);
  EXPECT_EQ(Msg(created), "创建成功");
  EXPECT_EQ(created.at("data"), true);
  auto commands = received(1);
  ASSERT_EQ(commands.size(), 1u);
  ExpectCommand(commands[0], "/login", 9, notice_reload);
  // The comparison with 77 is done in SQL and yields 1 when the stored id differs, so the test
  // need not know which id the table gave out.
  EXPECT_EQ(game.Rows("Shared", "SELECT `ServerIDs`, `StartTime`, `NoticeID` <> 77 FROM `game_notice`"),
            (Rows{{"[1,2]", "9007199254740993", "1"}}));

  // Rows that name no servers are left out; the literal null names them as absent.
  game.Exec(
      "Shared",
      "INSERT INTO `game_notice` (`NoticeID`, `ServerIDs`, `NoticeContent`) VALUES (12, 'null', ''), (13, '', ''),"
      " (14, NULL, '')");
  // This row names its servers properly, so its NULL title is what keeps it out of the list.
  game.Exec("Shared",
            "INSERT INTO `game_notice` (`NoticeID`, `ServerIDs`, `NoticeContent`, `NoticeTitle`) VALUES"
            " (15, '[1]', '', NULL)");
  auto list = console.Call("GET", "/api/v1/game-server/listGameNotice");
  // Five rows are in the table by now, the created one and 12 to 15, and two are listed: the
  // created one and 12. The size is asserted because the lines below index both.
  ASSERT_EQ(list.at("data").as_array().size(), 2u) << list;
  const auto& first = list.at("data").at(0).as_object();
  // Comparing two JSON objects would ignore the order of their keys. The names are copied out in
  // the order they arrived so that the order is checked too.
  std::vector<std::string> keys;
  for (const auto& [k, v] : first) keys.emplace_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"NoticeID", "StartTime", "EndTime", "NoticeType", "TagType", "ServerIDs",
                                      "NoticeTitle", "NoticeContent", "NoticePic", "New", "Top", "Hot", "Status"}));
  EXPECT_EQ(first.at("StartTime"), 9007199254740993);
  EXPECT_EQ(first.at("ServerIDs"), boost::json::parse("[1,2]"));
  EXPECT_EQ(first.at("NoticeTitle"), "标题");
  EXPECT_EQ(list.at("data").at(1).at("NoticeID"), 12);
  EXPECT_TRUE(list.at("data").at(1).at("ServerIDs").is_null());
  // Rows left out do not fail the call, so the log is where their loss shows.
  const std::string out = console.server().Out();
  EXPECT_NE(out.find("[ERROR] [Error]json.Unmarshal ServerIDs err="), std::string::npos) << out;
  EXPECT_NE(out.find("[ERROR] [Error]scan game_notice err="), std::string::npos) << out;

  // Bodies that do not bind: nothing stored, nothing sent.
  for (const char* body : {"abc", R"({"StartTime":"1"})", "null", R"({"NoticeType":1.5})",
                           R"({"NoticeType":2147483648})", R"({"ServerIDs":[1,"2"]})", "[]"}) {
    // The bodies cover text that is not JSON, wrong outer types, a string for a number, a
    // fraction, a mixed list and 2147483648, one more than a signed 32-bit integer holds.
    auto r = console.Exchange("PUT", "/api/v1/game-server/createGameNotice", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, kInvalid) << body;
  }
  // A missing ServerIDs still binds. It is stored as the text null, the same form as row 12 above,
  // and this create counts as one of the reloads.
  auto absent = console.Call("PUT", "/api/v1/game-server/createGameNotice", R"({"NoticeTitle":"x"})");
  EXPECT_EQ(absent.at("data"), true);
  EXPECT_EQ(game.Rows("Shared", "SELECT `ServerIDs` FROM `game_notice` WHERE `NoticeTitle` = 'x'"), (Rows{{"null"}}));

  // Status changes: five numbers, more are ignored.
  for (const char* body : {"[12,1,0,0]", "[12,1,0,0,\"2\"]", "{}"}) {
    // Refused here are four numbers where five are needed, a string in fifth place, and an object
    // instead of an array.
    auto r = console.Exchange("PUT", "/api/v1/game-server/updateGameNoticeStatus", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, kInvalid) << body;
  }
  // The numbers are the id, then New, Top, Hot and Status, so row 12 ends as 1, 0, 0, 2 and the
  // trailing 9 has no effect.
  auto changed = console.Call("PUT", "/api/v1/game-server/updateGameNoticeStatus", "[12,1,0,0,2,9]");
  EXPECT_EQ(Msg(changed), "ID:12 状态变动成功");
  EXPECT_EQ(changed.at("data"), true);
  EXPECT_EQ(game.Rows("Shared", "SELECT `New`, `Top`, `Hot`, `Status` FROM `game_notice` WHERE `NoticeID` = 12"),
            (Rows{{"1", "0", "0", "2"}}));

  // Removal: no ids is a failure that still reloads; missing ids are no failure.
  auto none = console.Call("PUT", "/api/v1/game-server/delGameNotice", "[]");
  // The message is the same for both outcomes; data alone tells whether the removal worked.
  EXPECT_EQ(Msg(none), "移除成功");
  EXPECT_EQ(none.at("data"), false);
  // Rows 12 and 13 exist and 99999 does not. That makes two deleted rows, the number the log line
  // at the end must give.
  auto removed = console.Call("PUT", "/api/v1/game-server/delGameNotice", "[12,13,99999]");
  EXPECT_EQ(removed.at("data"), true);
  EXPECT_EQ(game.Rows("Shared", "SELECT COUNT(*) FROM `game_notice` WHERE `NoticeID` IN (12, 13)"), (Rows{{"0"}}));
  EXPECT_EQ(console.Exchange("PUT", "/api/v1/game-server/delGameNotice", "[1.5]").body, kInvalid);

  // One reload per create, change and removal that got through.
  commands = received(5);
  // The five are two creates, one status change and two removals, the one with no ids included.
  // The refused bodies add nothing.
  EXPECT_EQ(commands.size(), 5u);
  for (const auto& c : commands) ExpectCommand(c, "/login", 9, notice_reload);
  // The newlines on both sides require the text to be a whole line of output, with no level or
  // other prefix.
  EXPECT_NE(console.server().Out().find("\n成功删除 2 条记录\n"), std::string::npos) << console.server().Out();
}

TEST_F(PlayerMessages, MarqueesAreStoredNowChangedAndListedByDay) {
  e2e::Console console("mysql", {}, files());
  ASSERT_TRUE(console.ok());

  // Taken before the call so that the stored CreateTime can be bracketed between this and the time
  // after it. The 5 sent in the body would fall below it.
  const int64_t before = std::time(nullptr);
  auto added =
      console.Call("PUT", "/api/v1/game-server/addSysMarquee",
                   R"({"MarqueeID":5,"ServerIDs":[2,1,2],"CreateTime":5,"Priority":3,)"
                   R"("MsgContent":{"zh":"你好","en":"hi"},"StartTime":1,"EndTime":2,"DelayTime":3,"Status":1})");
  EXPECT_EQ(added.at("code"), 200);
  EXPECT_EQ(Msg(added), "发送成功");
  EXPECT_TRUE(added.at("data").is_null());
  auto rows = game.Rows("Shared", "SELECT `MarqueeID`, `CreateTime`, `ServerIDs`, `MsgContent` FROM `sys_marquee`");
  ASSERT_EQ(rows.size(), 1u);
  // Kept as text because it is pasted into the JSON bodies of the status changes below.
  const std::string id = rows[0][0];
  EXPECT_NE(id, "5");
  EXPECT_GE(std::stoll(rows[0][1]), before);
  EXPECT_LE(std::stoll(rows[0][1]), std::time(nullptr));
  // The table keeps the list as sent, order and duplicate included, while the command below
  // carries [1,2], sorted and with the repeat dropped.
  EXPECT_EQ(rows[0][2], "[2,1,2]");
  // Parsed before comparing, so the order in which the languages were stored does not matter.
  EXPECT_EQ(json_of(rows[0][3]), boost::json::parse(R"({"en":"hi","zh":"你好"})"));
  auto commands = received(1);
  ASSERT_EQ(commands.size(), 1u);
  ExpectCommand(commands[0], "/gm", 63010, boost::json::parse(R"({"AboutServerIDs":[1,2]})"));

  // A status change reaches the stored marquee's servers; one without servers is refused.
  auto missing = console.Exchange("PUT", "/api/v1/game-server/updSysMarquee", "[99999,1]");
  // No row has id 99999, so there are no servers to address: the change is refused and no command
  // goes out.
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, R"({"error":"该跑马灯服务器配置异常"})");
  EXPECT_EQ(console.Exchange("PUT", "/api/v1/game-server/updSysMarquee", "[" + id + "]").body, kInvalid);
  auto updated = console.Call("PUT", "/api/v1/game-server/updSysMarquee", "[" + id + ",7,0]");
  EXPECT_EQ(Msg(updated), "更新成功");
  EXPECT_TRUE(updated.at("data").is_null());
  EXPECT_EQ(game.Rows("Shared", "SELECT `Status` FROM `sys_marquee`"), (Rows{{"7"}}));
  commands = received(2);
  ASSERT_EQ(commands.size(), 2u);
  // The request named just the id and the status, so these servers must come from the stored row,
  // again reduced from [2,1,2].
  ExpectCommand(commands[1], "/gm", 63010, boost::json::parse(R"({"AboutServerIDs":[1,2]})"));

  // Days at UTC+8: 2024-05-01 00:00:00 is 1714492800, 2024-05-03 00:00:00 is 1714665600.
  for (int64_t created : {1714492799LL, 1714492800LL, 1714579200LL, 1714665600LL, 1714665601LL})
    game.Exec("Shared", "INSERT INTO `sys_marquee` (`CreateTime`, `ServerIDs`, `MsgContent`) VALUES (?, '[1]', '{}')",
              {created});
  // Its time lies inside the range asked for below, but its text is a number where a string is
  // needed, so it is left out of the list and logged.
  game.Exec("Shared",
            "INSERT INTO `sys_marquee` (`CreateTime`, `ServerIDs`, `MsgContent`) VALUES (1714579200, '[1]', "
            "'{\"en\":5}')");
  // %5B%5D is an encoded [], so the form sends timeRange[] twice, first the start day and then the
  // end day.
  const std::string range = "timeRange%5B%5D=2024-05-01&timeRange%5B%5D=2024-05-03";
  // Gives the creation times in listed order, and an empty vector when the list is null instead of
  // an array.
  auto created_of = [](const boost::json::value& page) {
    std::vector<int64_t> out;
    if (page.at("data").at("list").is_array())
      for (const auto& m : page.at("data").at("list").as_array()) out.push_back(m.at("CreateTime").as_int64());
    return out;
  };
  auto page = console.Call("PUT", "/api/v1/game-server/listSysMarquee?pageIndex=1&pageSize=10&" + range);
  EXPECT_EQ(Msg(page), "查询成功");
  // Both ends are included and the end is the midnight that opens 2024-05-03, not its close:
  // 1714492799 and 1714665601 each miss by one second.
  EXPECT_EQ(created_of(page), (std::vector<int64_t>{1714492800, 1714579200, 1714665600}));
  // Seven is the whole table: one marquee from the API, five from the loop and the undecodable
  // one. The count is not narrowed by the days or by what could be decoded.
  EXPECT_EQ(page.at("data").at("count"), 7);
  EXPECT_EQ(page.at("data").at("pageIndex"), 1);
  EXPECT_EQ(page.at("data").at("pageSize"), 10);
  EXPECT_NE(console.server().Out().find("[Error]Unmarshal MsgContent err="), std::string::npos);

  // The same form as a URL-encoded body; pages by id; page 0 is empty.
  auto form = e2e::Call(
      console.server().port(), "PUT", "/api/v1/game-server/listSysMarquee",
      {{"Authorization", "Bearer " + console.admin_token()}, {"Content-Type", "application/x-www-form-urlencoded"}},
      "pageIndex=2&pageSize=1&" + range);
  ASSERT_TRUE(form);
  // With one marquee to a page, page 2 holds the second in range: 1714492800 is skipped and
  // 1714579200 is shown.
  EXPECT_EQ(created_of(json_of(form->body)), (std::vector<int64_t>{1714579200}));
  // Without a range no day is filtered, so the marquee added through the API comes first.
  auto all = console.Call("PUT", "/api/v1/game-server/listSysMarquee?pageIndex=1&pageSize=3");
  EXPECT_EQ(all.at("data").at("list").as_array().size(), 3u);
  EXPECT_EQ(all.at("data").at("list").at(0).at("MsgContent"), boost::json::parse(R"({"en":"hi","zh":"你好"})"));
  EXPECT_TRUE(
      console.Call("PUT", "/api/v1/game-server/listSysMarquee?pageIndex=0&pageSize=3").at("data").at("list").is_null());

  // A day that does not read, and a form that does not bind.
  auto bad_day = console.Call("PUT",
                              "/api/v1/game-server/listSysMarquee?pageIndex=1&pageSize=10&"
                              "timeRange%5B%5D=2024-5-1&timeRange%5B%5D=2024-05-03");
  EXPECT_EQ(bad_day.at("code"), 500);
  // The message must quote the day as it was sent, which lacks its leading zeros.
  EXPECT_NE(Msg(bad_day).find("2024-5-1"), std::string::npos) << bad_day;
  auto bad_form = console.Call("PUT", "/api/v1/game-server/listSysMarquee?pageIndex=abc");
  EXPECT_EQ(bad_form.at("code"), 500);
  EXPECT_FALSE(Msg(bad_form).empty());

  // The last body has the same fault as the row inserted by hand above: a number as message text
  // is refused on the way in, but merely skipped when already stored.
  for (const char* body : {"abc", R"({"Status":"1"})", R"({"ServerIDs":{}})", R"({"MsgContent":{"en":1}})"}) {
    auto r = console.Exchange("PUT", "/api/v1/game-server/addSysMarquee", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, kInvalid) << body;
  }
  // Still the two commands from the add and the update; listing and the refused bodies sent none.
  EXPECT_EQ(side.Requests().size(), 2u);
}

TEST_F(PlayerMessages, MailIsStoredWithTheSenderAndListedWhateverItsTexts) {
  e2e::Console console("mysql", {}, files());
  ASSERT_TRUE(console.ok());

  auto empty = console.Call("GET", "/api/v1/game-server/getSystemMail");
  EXPECT_EQ(Msg(empty), "查询成功");
  // An empty mail table lists as null, unlike the notices, which give [].
  EXPECT_TRUE(empty.at("data").is_null());

  // The role id is 2^64 - 1, the largest unsigned 64-bit value, and the item id is one less, so a
  // signed or floating-point step on the way would spoil them. The body also names an
  // Administrator, which must not be believed.
  auto sent = console.Call("PUT", "/api/v1/game-server/sendSystemMail",
                           R"({"MailID":9,"ServerId":[3,4],"RoleID":[18446744073709551615],)"
                           R"("Title":{"ParamType":1,"ParamString":"t"},"CreateTime":77,)"
                           R"("ItemAwards":[{"ItemID":18446744073709551614,"ItemCount":-2,"ItemType":3}],)"
                           R"("Administrator":"mallory"})");
  EXPECT_EQ(Msg(sent), "发送成功");
  EXPECT_EQ(sent.at("data"), true);
  auto commands = received(1);
  ASSERT_EQ(commands.size(), 1u);
  ExpectCommand(commands[0], "/gm", 63012, boost::json::parse(R"({"ServerIDs":[3,4]})"));
  // The columns other than CreateTime hold JSON text: absent parts are stored as null and the
  // administrator keeps its quotes. The name is that of the signed-in admin, while CreateTime
  // stays 77 as sent, unlike a marquee's.
  EXPECT_EQ(game.Rows("Shared",
                      "SELECT `ServerID`, `RoleID`, `Title`, `SenderName`, `CreateTime`, `Content`, "
                      "`ItemAwards`, `Administrator` FROM `system_mail`"),
            (Rows{{"[3,4]", "[18446744073709551615]", R"({"ParamType":1,"ParamString":"t"})", "null", "77", "null",
                   R"([{"ItemID":18446744073709551614,"ItemCount":-2,"ItemType":3}])", R"("admin")"}}));

  // Texts that do not decode show empty; a NULL costs the row.
  game.Exec("Shared",
            "INSERT INTO `system_mail` (`ServerID`, `RoleID`, `Title`, `SenderName`, `CreateTime`, `Content`, "
            "`ItemAwards`, `Administrator`) VALUES ('x', '[]', 'x{', 'null', 5, '{}', '{}', 'admin')");
  // The other texts given here are valid JSON, so a decoding failure cannot explain why this row
  // is missing from the list.
  game.Exec("Shared",
            "INSERT INTO `system_mail` (`ServerID`, `RoleID`, `Title`, `SenderName`, `Content`, `ItemAwards`, "
            "`Administrator`) VALUES ('[]', NULL, 'null', 'null', 'null', 'null', '\"\"')");
  auto list = console.Call("GET", "/api/v1/game-server/getSystemMail");
  ASSERT_EQ(list.at("data").as_array().size(), 2u) << list;
  // The id is not known beforehand, so it is copied from the answer into the expected object; the
  // other fields are compared in full.
  EXPECT_EQ(list.at("data").at(0),
            boost::json::parse(R"({"MailID":)" + std::to_string(list.at("data").at(0).at("MailID").as_int64()) +
                               R"(,"ServerId":[3,4],"RoleID":[18446744073709551615],)"
                               R"("Title":{"ParamType":1,"ParamString":"t"},"SenderName":null,"CreateTime":77,)"
                               R"("Content":null,"ItemAwards":[{"ItemID":18446744073709551614,"ItemCount":-2,)"
                               R"("ItemType":3}],"Administrator":"admin"})"));
  const auto& odd = list.at("data").at(1);
  // A text that fails to decode gives an empty value of its type, here [] for x. A stored null, as
  // in the first mail's Content, stays null.
  EXPECT_EQ(odd.at("ServerId"), boost::json::array{});
  EXPECT_EQ(odd.at("RoleID"), boost::json::array{});
  EXPECT_EQ(odd.at("Title"), boost::json::parse(R"({"ParamType":0,"ParamString":""})"));
  // This one did decode: {} names neither field, so both take their zero values and it looks the
  // same as the broken Title.
  EXPECT_EQ(odd.at("Content"), boost::json::parse(R"({"ParamType":0,"ParamString":""})"));
  EXPECT_EQ(odd.at("ItemAwards"), boost::json::array{});
  // The stored admin has no JSON quotes, so it does not decode and shows as an empty string.
  EXPECT_EQ(odd.at("Administrator"), "");
  const std::string out = console.server().Out();
  for (const char* line : {"unmarshal ServerId failed: ", "unmarshal Title failed: ",
                           "unmarshal Administrator failed: ", "[Error]scan row err="})
    EXPECT_NE(out.find(line), std::string::npos) << line;

  // An absent list of servers reaches the game side as null; a body that
  // does not bind sends nothing.
  EXPECT_EQ(console.Call("PUT", "/api/v1/game-server/sendSystemMail", "{}").at("data"), true);
  commands = received(2);
  ASSERT_EQ(commands.size(), 2u);
  ExpectCommand(commands[1], "/gm", 63012, boost::json::parse(R"({"ServerIDs":null})"));
  // These fail on the wrong outer type, a negative role id, a string for a number, and a server id
  // one past the signed 32-bit range.
  for (const char* body :
       {"null", R"({"RoleID":[-1]})", R"({"Title":{"ParamType":"1"}})", R"({"ServerId":[2147483648]})"}) {
    auto r = console.Exchange("PUT", "/api/v1/game-server/sendSystemMail", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, kInvalid) << body;
  }
  EXPECT_EQ(side.Requests().size(), 2u);
}

// Notices and mail report a failed write through data and still send their command. Marquees
// differ: the add answers 500 and sends nothing.
TEST_F(PlayerMessages, WithTheSharedDatabaseDownWritesAnswerFalseAndStillTellTheGameSide) {
  // The Shared pool is pointed at a free port instead of the database, and the console is still
  // expected to start.
  e2e::Console console("mysql", {}, files(e2e::FreePort()));
  ASSERT_TRUE(console.ok());

  auto status = console.Call("PUT", "/api/v1/game-server/updateGameNoticeStatus", "[12,1,0,0,2]");
  EXPECT_EQ(status.at("code"), 200);
  // For a status change the message tells of the failure too, whereas the create and the mail
  // below keep their success texts and differ in data alone.
  EXPECT_EQ(Msg(status), "ID:12 状态变动失败");
  EXPECT_EQ(status.at("data"), false);
  auto created = console.Call("PUT", "/api/v1/game-server/createGameNotice", R"({"ServerIDs":[1]})");
  EXPECT_EQ(Msg(created), "创建成功");
  EXPECT_EQ(created.at("data"), false);
  auto mail = console.Call("PUT", "/api/v1/game-server/sendSystemMail", R"({"ServerId":[1]})");
  EXPECT_EQ(Msg(mail), "发送成功");
  EXPECT_EQ(mail.at("data"), false);
  auto commands = received(3);
  // One command each for the status change, the create and the mail, although none of the three
  // was stored.
  ASSERT_EQ(commands.size(), 3u);
  ExpectCommand(commands[0], "/login", 9, boost::json::object{});
  ExpectCommand(commands[2], "/gm", 63012, boost::json::parse(R"({"ServerIDs":[1]})"));

  auto notices = console.Call("GET", "/api/v1/game-server/listGameNotice");
  EXPECT_EQ(Msg(notices), "查询成功");
  // Null instead of [] is what sets this answer apart from an empty table, since the message is
  // the usual success.
  EXPECT_TRUE(notices.at("data").is_null());
  for (auto [method, target] :
       {std::pair{"GET", "/getSystemMail"}, {"PUT", "/listSysMarquee?pageIndex=1&pageSize=1"}}) {
    // Unlike the notice list, these two lists report the lost database as a code 500 with a
    // message.
    auto r = console.Call(method, std::string("/api/v1/game-server") + target);
    EXPECT_EQ(r.at("code"), 500) << target;
    EXPECT_FALSE(Msg(r).empty()) << target;
  }
  auto marquee = console.Call("PUT", "/api/v1/game-server/addSysMarquee", R"({"ServerIDs":[1]})");
  EXPECT_EQ(marquee.at("code"), 500);
  // The count stays at three, so the failed marquee told the game side nothing.
  EXPECT_EQ(side.Requests().size(), 3u);
}

}  // namespace
