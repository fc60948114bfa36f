// Roles and player accounts as operators browse and flag them: the role list
// of a server's season database ("/game-server"), the account list of pool
// "User" ("/sys-user-data"), the flags and links in the game's Redis pool
// "User" (on a database index of its own), and role snapshots asked of a
// recorder standing in for the game side. Days are cut at UTC+8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "console.h"
#include "game_fixture.h"
#include "http_recorder.h"
#include "platform/json/json.h"
#include "platform/redis/redis.h"

namespace {

using e2e::Msg;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// This refusal is a bare error object sent with HTTP status 400, not the usual `code` and `msg`,
// so the tests compare it through Exchange, which gives the raw status and body.
const char* const kInvalid = R"({"error":"无效的请求数据"})";

// Comparing serialized text also checks the order of the keys and which of them are present, which
// field-by-field checks would miss.
std::string text(const boost::json::value& v) { return platform::json::serialize(v); }

// The console, databases, recorder and Redis client are shared by the whole suite, so rows, keys
// and recorded requests outlive a test. Each test therefore clears the tables and keys it relies
// on and counts requests from where it began.
class GameRoles : public ::testing::Test {
 protected:
  // The time zone is set first, before the databases, the recorder and the console are created.
  // The game servers are added before GameFiles builds the console's settings from them.
  static void SetUpTestSuite() {
    setenv("TZ", "Asia/Shanghai", 1);
    game = new testsupport::GameDatabases();
    side = new testsupport::HttpRecorder();
    const char* addr = std::getenv("BRANDEL_REDIS_ADDR");
    // A null address must stop here, because building a string from a null pointer is undefined.
    ASSERT_TRUE(addr && *addr) << "run eval \"$(scripts/services start)\" first";
    auto client = platform::redis::Client::Connect({.addr = addr, .db = kRedisDb});
    ASSERT_TRUE(client) << "the test Redis does not answer at " << addr << ": " << client.error().message;
    redis = *client;

    // Server 3 has a season database and server 4 has none; the role list test needs the second
    // for its refusal.
    game->AddGameServer({.ServerID = 3, .ServerName = "S3", .DBConfigs = game->SeasonDBConfigs()});
    game->AddGameServer({.ServerID = 4, .ServerName = "S4"});
    // The console gets the same Redis index as the test's own client, so each sees the keys the
    // other writes. The index runs from 1 to 15: process id 4321 gives 1 + 4321 % 15 = 2.
    console = new e2e::Console("mysql", {},
                               game->GameFiles({.game_master_url = side->Url("/gm"), .redis_db_index = kRedisDb}));
    ASSERT_TRUE(console->ok());
  }
  // The console is deleted first because its settings point at the recorder and the databases.
  static void TearDownTestSuite() {
    delete console;
    delete side;
    delete game;
    console = nullptr;
    side = nullptr;
    game = nullptr;
    redis.reset();
  }

  static std::string Get(const std::string& key) {
    auto r = redis->Do({"GET", key});
    EXPECT_TRUE(r) << key;
    return r && !r->is_nil() ? r->text : "<none>";
  }
  // A failed ASSERT here returns from the helper only: the test is marked as failed, but its next
  // statement still runs. The same holds for Drop and Season.
  static void Put(const std::string& key, const std::string& value) {
    ASSERT_TRUE(redis->Do({"SET", key, value})) << key;
  }
  // Deleting a key that does not exist is not an error in Redis, so tests can call this before
  // they know what is there.
  static void Drop(std::initializer_list<std::string> keys) {
    for (const auto& key : keys) ASSERT_TRUE(redis->Do({"DEL", key})) << key;
  }
  static void Season(const std::string& statement) { ASSERT_TRUE(game->Season().Exec({statement, {}})) << statement; }

  // The game's keys are fixed names: a database index of this run's own.
  static inline const int kRedisDb = 1 + static_cast<int>(::getpid() % 15);
  static inline testsupport::GameDatabases* game = nullptr;
  static inline testsupport::HttpRecorder* side = nullptr;
  static inline e2e::Console* console = nullptr;
  static inline std::shared_ptr<platform::redis::Client> redis;
};

TEST_F(GameRoles, TheRoleListFiltersTheSeasonDatabaseAndCountsEveryRole) {
  Season("DELETE FROM `season_role`");
  // The rows go in out of id order, so the ascending lists below show a sort. Role 6001 has a NULL
  // level and cannot be read; its name 'Nan' matches the filter "an", so it is missing from the
  // list because of the NULL and not because of the filter.
  Season(
      "INSERT INTO `season_role` (`RoleID`, `UID`, `NickName`, `Lv`, `Power`, `CreateTime`, `LastOfflineTime`) VALUES"
      " (5004, 14, 'Zhang', 7, 70, 400, 401), (5001, 11, 'Dan', 30, 9000, 100, 101), (5002, 12, 'anna', 9, 90, 200, "
      "201),"
      " (5003, 13, 'Bob', 1, 10, 300, 301), (6001, 21, 'Nan', NULL, 1, 1, 1)");
  // Roles 5001 and 5004 have no flag and must show 0; role 5002 must show the stored 3.
  Drop({"SLG:RoleRights:5001", "SLG:RoleRights:5004"});
  Put("SLG:RoleRights:5002", "3");

  auto a = console->Call("GET", "/api/v1/game-server/listGameRoleInfo?serverID=3&roleName=an&pageIndex=1&pageSize=10");
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(Msg(a), "查询成功");
  const auto& data = a.at("data");
  // The count ignores the filter as well: only four of the five names contain "an".
  EXPECT_EQ(data.at("count"), 5);  // every row, the unreadable one included
  EXPECT_EQ(data.at("pageIndex"), 1);
  EXPECT_EQ(data.at("pageSize"), 10);
  EXPECT_EQ(text(data.at("list")),
            R"([{"RoleID":5001,"UID":11,"NickName":"Dan","Lv":30,"PowerMax":9000,"CreateTime":100,)"
            R"("LastOfflineTime":101,"RoleRights":0},)"
            R"({"RoleID":5002,"UID":12,"NickName":"anna","Lv":9,"PowerMax":90,"CreateTime":200,)"
            R"("LastOfflineTime":201,"RoleRights":3},)"
            R"({"RoleID":5004,"UID":14,"NickName":"Zhang","Lv":7,"PowerMax":70,"CreateTime":400,)"
            R"("LastOfflineTime":401,"RoleRights":0}])");
  EXPECT_NE(console->server().Out().find("[ERROR] [Error]scan season_role err="), std::string::npos);

  // The other filters, paging, and a page past the end (page 0 included).
  struct Case {
    // The id filters match part of the number: roleID=500 finds 5001 to 5004, and userID=1 finds
    // 11, 12 and 14. Page 2 of size 2 skips 5001 and 5002. `%25a_n` decodes to `%a_n`, which needs
    // one character between "a" and "n": "anna" has it, "Dan" and "Zhang" do not. Without a page
    // size the list is empty.
    std::string query;
    std::vector<int64_t> roles;
  } cases[] = {
      {"roleID=500&pageIndex=1&pageSize=10", {5001, 5002, 5003, 5004}},
      {"userID=13&pageIndex=1&pageSize=10", {5003}},
      {"roleName=n&userID=1&pageIndex=1&pageSize=10", {5001, 5002, 5004}},
      {"pageIndex=2&pageSize=2", {5003, 5004}},
      {"roleName=%25a_n&pageIndex=1&pageSize=10", {5002}},  // the operator's % and _ act as wildcards
      {"pageIndex=0&pageSize=10", {}},
      {"pageIndex=1", {}},
  };
  for (const auto& c : cases) {
    auto page = console->Call("GET", "/api/v1/game-server/listGameRoleInfo?serverID=3&" + c.query);
    ASSERT_EQ(page.at("code"), 200) << c.query << " -> " << page;
    EXPECT_EQ(page.at("data").at("count"), 5) << c.query;
    std::vector<int64_t> roles;
    // An empty page must still be an array here; the account list below answers null instead.
    for (const auto& r : page.at("data").at("list").as_array()) roles.push_back(r.at("RoleID").to_number<int64_t>());
    EXPECT_EQ(roles, c.roles) << c.query;
  }

  // Refusals: no server, a server without a season database.
  for (const char* query : {"", "?roleName=an", "?serverID=0", "?serverID=4", "?serverID=-3"}) {
    auto r = console->Exchange("GET", std::string("/api/v1/game-server/listGameRoleInfo") + query);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(r.body, kInvalid) << query;
  }
  EXPECT_NE(console->server().Out().find("[ERROR] [Error]serverTool.GetDBPoolManager().GetSeason(4) err=4 season db "
                                         "pool not inited"),
            std::string::npos);
  // A form that does not bind, or a value that does not fit.
  for (const char* query : {"?serverID=3&pageIndex=abc", "?serverID=2147483648", "?serverID=3&pageSize=-1"}) {
    // 2147483648 is one more than a signed 32-bit number can hold. These failures come as code 500
    // in the usual answer, unlike the bare 400 for a server that cannot be used.
    auto r = console->Call("GET", std::string("/api/v1/game-server/listGameRoleInfo") + query);
    EXPECT_EQ(r.at("code"), 500) << query << " -> " << r;
    EXPECT_FALSE(Msg(r).empty()) << query;
  }

  // A rights flag that is not a number sends no list.
  Put("SLG:RoleRights:5004", "high");
  // A missing flag counts as 0, but one that cannot be read fails the whole request, so the
  // operator never gets a list with a wrong flag in it.
  auto broken = console->Call("GET", "/api/v1/game-server/listGameRoleInfo?serverID=3&pageIndex=1&pageSize=10");
  EXPECT_EQ(broken.at("code"), 500) << broken;
  EXPECT_TRUE(broken.at("data").is_null()) << broken;
  EXPECT_NE(console->server().Out().find("key[SLG:RoleRights:5004] err="), std::string::npos);
  Drop({"SLG:RoleRights:5004", "SLG:RoleRights:5002"});
}

// Both routes take [id, flag] and differ only in the key they write, so one loop holds them to the
// same rules.
TEST_F(GameRoles, FlagsAreSetWhenNonZeroAndDeletedForZero) {
  struct Route {
    std::string route, key_prefix;
  } routes[] = {
      {"/api/v1/game-server/setGameRoleRights", "SLG:RoleRights:"},
      {"/api/v1/sys-user-data/setUserRights", "SLG:WhiteAccount:"},
  };
  for (const auto& r : routes) {
    const std::string key = r.key_prefix + "7001";
    Drop({key});
    auto set = console->Call("PUT", r.route, "[7001,7]");
    EXPECT_EQ(set.at("code"), 200) << r.route << " -> " << set;
    EXPECT_EQ(Msg(set), "处理成功") << r.route;
    EXPECT_TRUE(set.at("data").is_null()) << r.route;
    EXPECT_EQ(Get(key), "7") << r.route;
    // The flag is the smallest signed 64-bit number, which must be stored digit for digit. The
    // third element is ignored.
    EXPECT_EQ(Msg(console->Call("PUT", r.route, "[7001,-9223372036854775808,5]")), "处理成功");
    EXPECT_EQ(Get(key), "-9223372036854775808") << r.route;
    EXPECT_EQ(Msg(console->Call("PUT", r.route, "[7001,0]")), "处理成功");
    EXPECT_EQ(Get(key), "<none>") << r.route;
    EXPECT_EQ(Msg(console->Call("PUT", r.route, "[7001,0]")), "处理成功") << "deleting a missing key";

    // Refused are arrays with fewer than two elements, bodies that are not arrays, and flags that
    // are texts or fractions.
    for (const char* body : {"[7001]", "[]", "null", "", "7001", "[7001,\"7\"]", "[7001,7.5]", "{\"a\":1}", "nope"}) {
      auto refused = console->Exchange("PUT", r.route, body);
      EXPECT_EQ(refused.status, 400) << r.route << " " << body;
      EXPECT_EQ(refused.body, kInvalid) << r.route << " " << body;
    }
    // The key was deleted just before the refused bodies, so its absence shows that none of them
    // wrote a flag.
    EXPECT_EQ(Get(key), "<none>") << r.route;
  }

  // What the lists show after the flags change.
  Season("DELETE FROM `season_role`");
  Season("INSERT INTO `season_role` (`RoleID`, `NickName`) VALUES (7001, 'flagged')");
  // Each call asks the server again, so the checks see the flag as it is after the latest change.
  auto roles = [] {
    return console->Call("GET", "/api/v1/game-server/listGameRoleInfo?serverID=3&pageIndex=1&pageSize=10");
  };
  console->Call("PUT", "/api/v1/game-server/setGameRoleRights", "[7001,2]");
  EXPECT_EQ(roles().at("data").at("list").at(0).at("RoleRights"), 2);
  console->Call("PUT", "/api/v1/game-server/setGameRoleRights", "[7001,0]");
  EXPECT_EQ(roles().at("data").at("list").at(0).at("RoleRights"), 0);

  // A role id past 2^63 reads the key of its own unsigned digits.
  Season("INSERT INTO `season_role` (`RoleID`, `NickName`) VALUES (18446744073709551615, 'last')");
  // 18446744073709551615 is 2^64 - 1, which becomes -1 when taken as a signed number. The key
  // ending in -1 is a decoy: a signed conversion would show its 9 instead of 4.
  Put("SLG:RoleRights:18446744073709551615", "4");
  Put("SLG:RoleRights:-1", "9");
  // Role 7001 sorts first, so the new role is at index 1.
  const auto last = roles().at("data").at("list").at(1);
  EXPECT_EQ(last.at("RoleID"), 18446744073709551615u) << last;
  EXPECT_EQ(last.at("RoleRights"), 4) << last;
  Drop({"SLG:RoleRights:18446744073709551615", "SLG:RoleRights:-1"});
}

TEST_F(GameRoles, SnapshotsAreServedAskedForAndReencoded) {
  const std::string route = "/api/v1/game-server/getGameRoleDetailInfo";
  // The user id is 2^53 + 1, which a double cannot hold: passing through one would turn the last
  // digit from 3 to 2. Several fields of `Base` are left out, and the answer must fill them with
  // zeros.
  const std::string stored =
      R"({"TargetServer":3,"TargetRole":5001,"Base":{"NickName":"Dan","RoleID":5001,"UserID":9007199254740993,)"
      R"("RoleLv":30,"MaxPower":9000},"Item":null,"Dungeon":null,"Ranks":null})";
  Put("Quoril:GetRoleInfoAll:3_5001", stored);
  // The recorder keeps the requests of earlier tests, so the checks below look at how many were
  // added.
  const std::size_t before = side->Requests().size();

  // In place and not forced: answered from the key, nothing sent.
  auto served = console->Call("PUT", route, "[3,5001,0,9]");
  ASSERT_EQ(served.at("code"), 200) << served;
  EXPECT_EQ(Msg(served), "查询成功");
  EXPECT_EQ(text(served.at("data")),
            R"({"TargetServer":3,"TargetRole":5001,"Base":{"NickName":"Dan","RoleID":5001,"UserID":9007199254740993,)"
            R"("RoleLv":30,"CreateTime":0,"LastOfflineTime":0,"MaxPower":9000,"VIPLv":0,"Recharge":0,)"
            R"("DailyRecharge":0,"ServerID":0},"Item":null,"Dungeon":null,"Ranks":null})");

  // Forced: 63014 first, then the key as the game side rewrote it.
  side->OnReceipt([](const testsupport::RecordedRequest&) {
    // The recorder plays the game side: it rewrites the key when the command arrives, so "Fresh"
    // in the answer shows that the key was read after the command was sent.
    Put("Quoril:GetRoleInfoAll:3_5001", R"({"TargetServer":3,"TargetRole":5001,"Base":{"NickName":"Fresh"}})");
  });
  // The third element, 1, forces a refresh. The two clock readings bracket the whole exchange,
  // which must last at least a second.
  const auto asked = Clock::now();
  auto forced = console->Call("PUT", route, "[3,5001,1]");
  const auto answered = Clock::now();
  ASSERT_EQ(forced.at("code"), 200) << forced;
  EXPECT_EQ(forced.at("data").at("Base").at("NickName"), "Fresh");
  EXPECT_GE(answered - asked, 1s);
  auto commands = side->Requests();
  ASSERT_EQ(commands.size(), before + 1);
  const auto& command = commands.back();
  EXPECT_EQ(command.method, "POST");
  EXPECT_EQ(command.path, "/gm");
  auto envelope = boost::json::parse(command.body);
  EXPECT_EQ(envelope.at("cmd"), 63014);
  // The command names only the server and the role; the sections to be filled are sent as null.
  EXPECT_EQ(text(envelope.at("payload")),
            R"({"TargetServer":3,"TargetRole":5001,"Base":null,"Item":null,"Dungeon":null,"Ranks":null})");
  // The second must pass after the command and not before it. If the answer came at 1050 ms, the
  // command must have been received before 150 ms, which leaves about 100 ms of slack.
  EXPECT_LT(command.received, answered - 900ms) << "the command went after the answer";

  // Missing, and a game side that writes nothing.
  side->OnReceipt(nullptr);
  Drop({"Quoril:GetRoleInfoAll:3_5009"});
  // The refresh is not forced here, but the missing key alone makes the server send the command.
  // Nothing writes the key in reply, so the role is reported as not existing.
  auto missing = console->Exchange("PUT", route, "[3,5009,0]");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, R"({"error":"目标用户不存在"})");
  ASSERT_EQ(side->Requests().size(), before + 2);
  EXPECT_EQ(boost::json::parse(side->Requests().back().body).at("payload").at("TargetRole"), 5009);

  // Stored by the game side in other forms.
  struct Case {
    // Keys match whatever their case, so `vipLV` fills `VIPLv`. The unknown `Other` is dropped,
    // and a role id of 2^64 - 1 stays unsigned. A stored null is no failure: it gives zero ids and
    // null sections.
    std::string stored, answered;
  } cases[] = {
      {R"({"targetserver":3,"targetrole":18446744073709551615,"base":{"nickname":"x","vipLV":2},"Other":[1]})",
       R"({"TargetServer":3,"TargetRole":18446744073709551615,"Base":{"NickName":"x","RoleID":0,"UserID":0,)"
       R"("RoleLv":0,"CreateTime":0,"LastOfflineTime":0,"MaxPower":0,"VIPLv":2,"Recharge":0,"DailyRecharge":0,)"
       R"("ServerID":0},"Item":null,"Dungeon":null,"Ranks":null})"},
      {"null", R"({"TargetServer":0,"TargetRole":0,"Base":null,"Item":null,"Dungeon":null,"Ranks":null})"},
  };
  for (const auto& c : cases) {
    Put("Quoril:GetRoleInfoAll:3_5002", c.stored);
    auto a = console->Call("PUT", route, "[3,5002,0]");
    ASSERT_EQ(a.at("code"), 200) << c.stored << " -> " << a;
    EXPECT_EQ(text(a.at("data")), c.answered) << c.stored;
  }
  // Texts keep the protocol's escapes of "<", ">" and "&" in the raw answer.
  Put("Quoril:GetRoleInfoAll:3_5002", R"({"Base":{"NickName":"<a&b>"}})");
  // The raw body is needed here, since parsing turns the escapes back into the characters and
  // would hide a missing one.
  auto markup = console->Exchange("PUT", route, "[3,5002,0]");
  EXPECT_EQ(markup.status, 200);
  EXPECT_NE(markup.body.find(R"("Base":{"NickName":"\u003ca\u0026b\u003e","RoleID":0)"), std::string::npos)
      << markup.body;
  EXPECT_EQ(markup.body.find("<a&b>"), std::string::npos) << markup.body;
  EXPECT_EQ(boost::json::parse(markup.body).at("data").at("Base").at("NickName"), "<a&b>");
  EXPECT_EQ(Msg(boost::json::parse(markup.body)), "查询成功");

  // What does not decode is answered with its error.
  for (const char* bad : {R"({"TargetServer":"3"})", "{not json", R"([1,2])"}) {
    // A field of the wrong type, broken JSON and an array all fail, unlike the stored null above.
    Put("Quoril:GetRoleInfoAll:3_5002", bad);
    auto a = console->Call("PUT", route, "[3,5002,0]");
    EXPECT_EQ(a.at("code"), 500) << bad << " -> " << a;
    EXPECT_FALSE(Msg(a).empty()) << bad;
  }
  Drop({"Quoril:GetRoleInfoAll:3_5002"});
  // The two are the forced refresh and the missing role. Even a snapshot that did not decode sent
  // no command, because its key was there.
  EXPECT_EQ(side->Requests().size(), before + 2) << "served snapshots send nothing";

  // This route needs three elements, so the pair that is enough for the flag routes is refused.
  for (const char* body : {"[3,5001]", "null", "[3,5001,\"1\"]", "{}"}) {
    auto refused = console->Exchange("PUT", route, body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(refused.body, kInvalid) << body;
  }
}

// A link is kept in two keys: `AccountRob:10` holds 20 and `AccountRobBack:20` holds 10. An unlink
// request names only account 10, so the server has to read the first key to know which back key to
// delete.
TEST_F(GameRoles, AccountLinksWriteBothKeysAndUnlinkByTheOldLink) {
  const std::string route = "/api/v1/sys-user-data/setUserRob";
  Drop({"SLG:AccountRob:10", "SLG:AccountRobBack:20", "SLG:AccountRobBack:30"});
  // The back key of account 0 is a marker that shows whether an unlink used a real old link or
  // fell back to 0.
  Put("SLG:AccountRobBack:0", "77");

  auto linked = console->Exchange("PUT", route, "[10,20]");
  ASSERT_EQ(linked.status, 200) << linked.body;
  EXPECT_EQ(Msg(boost::json::parse(linked.body)), "处理成功");
  EXPECT_EQ(Get("SLG:AccountRob:10"), "20");
  EXPECT_EQ(Get("SLG:AccountRobBack:20"), "10");

  EXPECT_EQ(Msg(console->Call("PUT", route, "[10,0]")), "处理成功");
  EXPECT_EQ(Get("SLG:AccountRob:10"), "<none>");
  EXPECT_EQ(Get("SLG:AccountRobBack:20"), "<none>");
  // The old link was 20, so the marker is untouched.
  EXPECT_EQ(Get("SLG:AccountRobBack:0"), "77");

  // Without a link the unlink deletes the back key of account 0.
  EXPECT_EQ(Msg(console->Call("PUT", route, "[10,0]")), "处理成功");
  EXPECT_EQ(Get("SLG:AccountRobBack:0"), "<none>");

  // A link that replaces another leaves the old back key.
  console->Call("PUT", route, "[10,20]");
  // The third element is ignored, as on the flag routes.
  console->Call("PUT", route, "[10,30,1]");
  EXPECT_EQ(Get("SLG:AccountRob:10"), "30");
  EXPECT_EQ(Get("SLG:AccountRobBack:30"), "10");
  EXPECT_EQ(Get("SLG:AccountRobBack:20"), "10");

  // An old link that does not read stops the unlink before any delete.
  Put("SLG:AccountRob:10", "thirty");
  auto broken = console->Call("PUT", route, "[10,0]");
  EXPECT_EQ(broken.at("code"), 500) << broken;
  EXPECT_NE(console->server().Out().find(
                "[Error]SetUserRob an error occur when use redis pool[User] GetInt64 key[SLG:AccountRob:10] err="),
            std::string::npos);
  // Both keys are still there, which shows that the old link is read before anything is deleted.
  EXPECT_EQ(Get("SLG:AccountRob:10"), "thirty");
  EXPECT_EQ(Get("SLG:AccountRobBack:30"), "10");

  for (const char* body : {"[10]", "null", "[10,\"20\"]"}) {
    auto refused = console->Exchange("PUT", route, body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(refused.body, kInvalid) << body;
  }
  Drop({"SLG:AccountRob:10", "SLG:AccountRobBack:20", "SLG:AccountRobBack:30"});
}

TEST_F(GameRoles, TheAccountListTakesItsDaysAtMidnightAndItsFlagsFromRedis) {
  game->Exec("User", "DELETE FROM `account_info`");
  // 2024-05-01 00:00:00 and 2024-05-03 00:00:00 at UTC+8.
  constexpr int64_t kMay1 = 1714492800, kMay3 = 1714665600;
  // The five times test the edges of the range: one second before May 1, its midnight, a day
  // later, the midnight of May 3 and one second after that. Both midnights are inside, so 102, 103
  // and 104 are listed; the last day adds only its first second.
  for (auto [uid, created] : {std::pair<int64_t, int64_t>{101, kMay1 - 1},
                              {102, kMay1},
                              {103, kMay1 + 86400},
                              {104, kMay3},
                              {105, kMay3 + 1}})
    game->Exec("User",
               "INSERT INTO `account_info` (`UID`, `CreateTime`, `LastLoginRoleID`, `Platform`, `LastLoginIP`)"
               " VALUES (?, ?, 18446744073709551615, 'ios', '10.0.0.1')",
               {uid, created});
  // Account 106 is inside the range, but its NULL platform cannot be read, so it is logged and
  // left out of the list, yet still counted.
  game->Exec("User", "INSERT INTO `account_info` (`UID`, `CreateTime`, `Platform`) VALUES (106, ?, NULL)", {kMay1});
  // Account 102 is left without flags, and account 104 without a white-list flag, so those must
  // read as 0.
  Drop({"SLG:WhiteAccount:102", "SLG:WhiteAccount:103", "SLG:WhiteAccount:104", "SLG:AccountRob:102",
        "SLG:AccountRob:104"});
  Put("SLG:WhiteAccount:103", "1");
  Put("SLG:AccountRob:103", "20");
  Put("SLG:AccountRob:104", "not a uid");  // shows as no link

  const std::string list = "/api/v1/sys-user-data/listRegist";
  auto a = console->Call("GET", list + "?timeRange[]=2024-05-01&timeRange[]=2024-05-03&pageIndex=1&pageSize=10");
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(Msg(a), "查询成功");
  // The count covers the whole table, not only the days asked for.
  EXPECT_EQ(a.at("data").at("count"), 6);
  const auto& accounts = a.at("data").at("list").as_array();
  ASSERT_EQ(accounts.size(), 3u) << a;
  // 1714579200 is kMay1 + 86400, the midnight of May 2. The role id 2^64 - 1 must come through
  // unsigned.
  EXPECT_EQ(text(accounts[1]),
            R"({"UID":103,"CreateTime":1714579200,"LastLoginTime":0,"LastLoginDeviceID":"","LastLoginDevice":"",)"
            R"("LastLoginDeviceType":"","LastLoginServerID":0,"LastLoginRoleID":18446744073709551615,"DeviceID":"",)"
            R"("Platform":"ios","InVaild":0,"InVaildStartTime":0,"RegisteredIP":"","LastLoginIP":"10.0.0.1",)"
            R"("UserRights":1,"RobUID":20})");
  EXPECT_EQ(accounts[0].at("UID"), 102);
  EXPECT_EQ(accounts[2].at("UID"), 104);
  EXPECT_EQ(accounts[2].at("RobUID"), 0);
  EXPECT_NE(console->server().Out().find("[ERROR] [Error]scan account_info err="), std::string::npos);

  struct Case {
    // userID=03 matches as text inside 103. A range whose end comes before its start, or with one
    // day only, filters nothing, so the first list is cut by its page size of 3 alone.
    std::string query;
    std::vector<int64_t> uids;
  } cases[] = {
      {"?pageIndex=1&pageSize=10", {101, 102, 103, 104, 105}},
      {"?userID=03&pageIndex=1&pageSize=10", {103}},
      {"?timeRange[]=2024-05-03&timeRange[]=2024-05-01&pageIndex=1&pageSize=3", {101, 102, 103}},  // no range
      {"?timeRange[]=2024-05-01&pageIndex=1&pageSize=10", {101, 102, 103, 104, 105}},
      {"?pageIndex=2&pageSize=2", {103, 104}},
  };
  for (const auto& c : cases) {
    auto page = console->Call("GET", list + c.query);
    ASSERT_EQ(page.at("code"), 200) << c.query << " -> " << page;
    std::vector<int64_t> uids;
    for (const auto& r : page.at("data").at("list").as_array()) uids.push_back(r.at("UID").to_number<int64_t>());
    EXPECT_EQ(uids, c.uids) << c.query;
  }
  // An empty page is null.
  auto empty = console->Call("GET", list + "?pageIndex=0&pageSize=10");
  EXPECT_TRUE(empty.at("data").at("list").is_null()) << empty;
  EXPECT_EQ(empty.at("data").at("count"), 6);

  // A day that does not read, a form that does not bind.
  for (const char* query :
       {"?timeRange[]=2024-05-01&timeRange[]=2024-13-01", "?timeRange[]=x&timeRange[]=y", "?pageIndex=4294967296"}) {
    // Month 13 is no date, and 4294967296 is 2^32, one more than an unsigned 32-bit number can
    // hold.
    auto r = console->Call("GET", list + query);
    EXPECT_EQ(r.at("code"), 500) << query << " -> " << r;
    EXPECT_FALSE(Msg(r).empty()) << query;
  }

  // The white-list flag after it is deleted; one that does not read sends no list.
  console->Call("PUT", "/api/v1/sys-user-data/setUserRights", "[103,0]");
  auto cleared = console->Call("GET", list + "?userID=103&pageIndex=1&pageSize=10");
  EXPECT_EQ(cleared.at("data").at("list").at(0).at("UserRights"), 0) << cleared;
  // The two kinds of key differ: a link that cannot be read shows as 0, as for account 104, but a
  // white-list flag that cannot be read fails the request.
  Put("SLG:WhiteAccount:103", "yes");
  auto broken = console->Call("GET", list + "?userID=103&pageIndex=1&pageSize=10");
  EXPECT_EQ(broken.at("code"), 500) << broken;
  EXPECT_NE(console->server().Out().find("[Error]ListRegist an error occur when use redis pool[User] get "
                                         "key[SLG:WhiteAccount:103] err="),
            std::string::npos);
  Drop({"SLG:WhiteAccount:103", "SLG:AccountRob:103", "SLG:AccountRob:104"});

  // The group's token check.
  EXPECT_EQ(console->CallAs("", "GET", list), boost::json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
  EXPECT_EQ(console->CallAs("", "PUT", "/api/v1/sys-user-data/setUserRob", "[1,2]"),
            boost::json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
}

}  // namespace
