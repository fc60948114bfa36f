// The role item log (PUT /game-server/getRoleLog) and the player account
// look-up (GET /game/:userId) against the test MongoDB of scripts/services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "console.h"
#include "game_conf.h"
#include "platform/json/json.h"
#include "platform/mongo/client.h"

namespace {

using platform::mongo::Document;
using namespace std::chrono_literals;

// The process id keeps the database names of runs that share one MongoDB apart, so the drop at the
// end cannot take another run's data.
const std::string kStem = "look_up_" + std::to_string(getpid());
const std::string kGlobalDb = kStem + "_global";
const std::string kServerDb = kStem + "_s7";

// Only the global database's URL varies, so a test can take that database away and leave the rest
// as it is. Server 7 can be reached, server 9 cannot, and server 8 has no entry; the account tests
// depend on all three.
std::string GameJson(const std::string& global_url) {
  boost::json::array servers{
      {{"ServerId", 7}, {"MongoDBUrl", testsupport::TestMongoUrl()}, {"DBName", kServerDb}},
      {{"ServerId", 9}, {"MongoDBUrl", testsupport::kUnreachableMongoUrl}, {"DBName", kServerDb}},
  };
  return e2e::GameConf(global_url, kGlobalDb, testsupport::TestMongoUrl(), kStem + "_st", servers);
}

// `message` is JSON held as text, not a nested document. `at` and `timestamp` are separate values:
// LogLine(4, 12, 9000) has 4 outside the text and 9000 inside it, and the tests read back the
// inner one.
Document LogLine(int64_t at, int64_t role, int64_t timestamp) {
  Document d;
  d.Int64("@timestamp", at)
      .Text(
          "message",
          R"({"EventName":"itemchange","ArgMap":{"roleid":)" + std::to_string(role) + R"(,"timestamp":)" +
              std::to_string(timestamp) +
              R"(,"userid":99,"from":{"Type":1,"From":2,"TargetID":3,"TargetNum":4},"items":[{"UniqueID":5,"ItemID":6,"ItemCount":7,"ItemType":8}]}})");
  return d;
}

Document GlobalAccount(const std::string& user, int64_t account, int32_t server) {
  Document d;
  d.Text("userid", user).Int64("accountid", account).Int32("serverid", server);
  return d;
}

class GameLookUp : public ::testing::Test {
 protected:
  // The rows go in before the console starts. `mongo` is set only once the ping has succeeded,
  // which is what the tear-down checks before it drops anything.
  static void SetUpTestSuite() {
    auto client = platform::mongo::Client::Open(testsupport::TestMongoUrl());
    ASSERT_TRUE(client && (*client)->Ping(5s)) << "the test MongoDB does not answer at " << testsupport::TestMongoUrl();
    mongo = *client;
    // Role 123 begins with the digits of role 12, so a look-up of 12 by bare text would list it
    // too.
    ASSERT_TRUE(mongo->Insert(kGlobalDb, "transit_logs",
                              {LogLine(1, 12, 1000), LogLine(3, 12, 3000), LogLine(2, 123, 2000), LogLine(4, 12, 9000)},
                              5s));
    ASSERT_TRUE(
        mongo->Insert(kGlobalDb, "account",
                      {GlobalAccount("42", 4200, 7), GlobalAccount("43", 4300, 8), GlobalAccount("44", 4400, 9)}, 5s));
    Document account;
    account.Text("userid", "42")
        .Int64("accountid", 4200)
        .Text("nick", "neo")
        .Int32("level", 30)
        .Text("headimg", "h.png")
        .Int32("missionid", 11)
        .Int32("logintime", 0);
    ASSERT_TRUE(mongo->Insert(kServerDb, "account", {account}, 5s));
    console = new e2e::Console("mysql", {}, {{"config/game.json", GameJson(testsupport::TestMongoUrl())}});
    ASSERT_TRUE(console->ok());
  }
  static void TearDownTestSuite() {
    // The console goes before the databases it was pointed at. A failed drop is ignored and does
    // not fail the run.
    delete console;
    console = nullptr;
    Document drop;
    drop.Int32("dropDatabase", 1);
    if (mongo)
      for (const auto& db : {kGlobalDb, kServerDb}) (void)mongo->RunCommand(db, drop, 5s);
  }

  static boost::json::value RoleLog(const std::string& body) {
    return console->Call("PUT", "/api/v1/game-server/getRoleLog", body);
  }

  static inline e2e::Console* console = nullptr;
  static inline std::shared_ptr<platform::mongo::Client> mongo;
};

TEST_F(GameLookUp, TheItemLogListsTheRoleNewestFirstWithTheFilterTotal) {
  auto a = RoleLog(R"({"RoleID":12,"StartTime":0,"EndTime":2000000000,"Page":1})");
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(a.at("msg"), "查询成功");
  const auto& data = a.at("data").as_object();
  // The total is 4 though the list has 3 entries: it also counts the line of role 123, which the
  // list leaves out.
  EXPECT_EQ(data.at("total"), 4);
  const auto& list = data.at("list").as_array();
  ASSERT_EQ(list.size(), 3u) << a;
  std::vector<int64_t> times;
  for (const auto& entry : list) times.push_back(entry.at("argmap").at("timestamp").as_int64());
  EXPECT_EQ(times, (std::vector<int64_t>{9000, 3000, 1000}));
  // Only `argmap` is answered, without the event name, and its keys come back in alphabetical
  // order, not as stored.
  EXPECT_EQ(
      platform::json::serialize(list[0]),
      R"({"argmap":{"from":{"Type":1,"From":2,"TargetID":3,"TargetNum":4},"items":[{"UniqueID":5,"ItemID":6,"ItemCount":7,"ItemType":8}],"roleid":12,"timestamp":9000,"userid":99}})");
}

TEST_F(GameLookUp, AnItemLogRangeThatExcludesEveryEntryIsNullWithTheTotal) {
  // Lower-case keys bind just as `RoleID` and `StartTime` do above. No entry's time lies in 10 to
  // 20, yet the total stays 4: the range narrows the list, not the count.
  auto a = RoleLog(R"({"roleid":12,"starttime":10,"endtime":20,"page":1})");
  ASSERT_EQ(a.at("code"), 200) << a;
  EXPECT_EQ(platform::json::serialize(a.at("data")), R"({"list":null,"total":4})");
}

// A body that does not bind, such as a role id sent as a string, is answered with 400; one that
// binds but asks for a page below 1 gets 500.
TEST_F(GameLookUp, ItemLogRefusals) {
  struct Case {
    std::string body;
    int code;
    std::string msg;
  } cases[] = {
      {"null", 400, "请求参数错误"},
      {"", 400, "请求参数错误"},
      {"[12]", 400, "请求参数错误"},
      {R"({"RoleID":"12","Page":1})", 400, "请求参数错误"},
      {R"({"RoleID":12,"StartTime":0,"EndTime":2000000000,"Page":0})", 500, "获取角色日志失败"},
      {R"({"RoleID":12,"StartTime":0,"EndTime":2000000000,"Page":-3})", 500, "获取角色日志失败"},
  };
  for (const auto& c : cases) {
    auto a = RoleLog(c.body);
    EXPECT_EQ(a.at("code"), c.code) << c.body << " -> " << a;
    EXPECT_EQ(a.at("msg").as_string(), c.msg) << c.body;
  }
}

TEST_F(GameLookUp, TheAccountOfAUserWithItsLoginAtUtcPlusEight) {
  // `%2042%20` is the id with a space on either side, which must find the same account as the
  // plain id.
  for (const char* target : {"/api/v1/game/42", "/api/v1/game/%2042%20"}) {
    auto a = console->Call("GET", target);
    ASSERT_EQ(a.at("code"), 200) << target << " -> " << a;
    EXPECT_EQ(a.at("msg"), "查询成功");
    // The nick and level are stored only in server 7's database, so they show that the look-up
    // went on from the global account to the server's own.
    EXPECT_EQ(platform::json::serialize(a.at("data")),
              R"({"userId":"42","accountid":4200,"nick":"neo","level":30,"headImg":"h.png","missionId":11,)"
              R"("loginTime":0,"strLoginTime":"1970-01-01 08:00:00"})");
  }
}

TEST_F(GameLookUp, EveryAccountMissIsPlayerNotFound) {
  // 43: no settings entry for its server; 44: its server's MongoDB is down;
  // 45: no global account.
  for (const char* user : {"43", "44", "45"}) {
    auto a = console->Call("GET", std::string("/api/v1/game/") + user);
    EXPECT_EQ(a.at("code"), 500) << user << " -> " << a;
    EXPECT_EQ(a.at("msg"), "玩家不存在") << user;
  }
}

TEST_F(GameLookUp, BothRoutesNeedAToken) {
  EXPECT_EQ(console->CallAs("", "GET", "/api/v1/game/42").at("code"), 401);
  EXPECT_EQ(console->CallAs("", "PUT", "/api/v1/game-server/getRoleLog", "{}").at("code"), 401);
}

// A plain TEST with its own console, since the fixture's console has a global database that
// answers. The console must still start without one. Page 1 is valid, so the 500 is not the
// refusal of a bad page.
TEST(GameLookUpWithoutGlobalClient, BothAnswerTheirFailure) {
  e2e::Console console("mysql", {}, {{"config/game.json", GameJson(testsupport::kUnreachableMongoUrl)}});
  ASSERT_TRUE(console.ok());
  auto log = console.Call("PUT", "/api/v1/game-server/getRoleLog", R"({"RoleID":12,"Page":1})");
  EXPECT_EQ(log.at("code"), 500) << log;
  EXPECT_EQ(log.at("msg"), "获取角色日志失败");
  auto user = console.Call("GET", "/api/v1/game/42");
  EXPECT_EQ(user.at("code"), 500) << user;
  EXPECT_EQ(user.at("msg"), "玩家不存在");
}

}  // namespace
