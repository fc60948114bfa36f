// The game server registry's routes ("/game-server"), as the seeded admin,
// over the game fixture's MariaDB databases.
#include <gtest/gtest.h>

#include "console.h"
#include "game_fixture.h"

namespace {

using e2e::Msg;

using testsupport::GameServerRow;

// A body that is not JSON becomes null instead of throwing here, so a bad answer shows up at the
// check that reads it. A body of plain `null` gives the same result.
boost::json::value json_of(const e2e::HttpResponse& r) {
  boost::system::error_code ec;
  auto v = boost::json::parse(r.body, ec);
  return ec ? boost::json::value(nullptr) : v;
}

// One console and one set of eight rows serve the whole test, and the steps build on each other:
// the row deleted after the first listing stays deleted, and the later status and version checks
// count over the rows that remain.
TEST(GameServerArea, ListsChangesAndRefusesAsTheConsoleExpects) {
  testsupport::GameDatabases game;
  // The ids are added out of order and mix one and two digits, so that insertion order, numeric
  // order and text order all differ in the listing.
  for (auto [id, name] : {std::pair{1, "S1"}, {2, "S2"}, {10, "S10"}, {7, "S7"}})
    game.AddGameServer({.ServerID = id, .ServerName = name});
  // Three ways to have no settings: SQL NULL, empty text and the JSON text `null`. Only the last
  // can be read, so 22 is listed below while 20 and 21 are not.
  game.AddGameServer({.ServerID = 20, .ServerName = "no settings", .DBConfigs = std::nullopt});
  game.AddGameServer({.ServerID = 21, .ServerName = "empty settings", .DBConfigs = ""});
  game.AddGameServer({.ServerID = 22, .ServerName = "null settings", .DBConfigs = "null"});
  game.AddGameServer(
      {.ServerID = 30,
       .ServerName = "secrets",
       .DBConfigs = R"({"Season":{"DBHost":"10.0.0.30","DBPort":3306,"DBUser":"season","DBPwd":"pw","DBName":"s30"}})",
       .MemCacheConfigs =
           R"({"Season":{"Addr":"10.0.0.30:6379","AuthPwd":"pw2"},"Chat":{"Addr":"x:1","Prefix":"c:"}})"});
  e2e::Console console("mysql", {}, game.GameFiles());
  ASSERT_TRUE(console.ok());

  // Names by id, keyed by the id's text and in its order; the unreadable rows are missing.
  auto list = console.Call("GET", "/api/v1/game-server/getServerList");
  EXPECT_EQ(list.at("code"), 200);
  EXPECT_EQ(Msg(list), "查询成功");
  std::vector<std::string> keys;
  for (const auto& [k, v] : list.at("data").as_object()) keys.emplace_back(k);
  // Text order puts "10" before "2" and "7" after "30". Boost.JSON objects iterate in insertion
  // order, so this checks the order in which the server wrote the keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "10", "2", "22", "30", "7"}));
  EXPECT_EQ(list.at("data").at("10"), "S10");
  EXPECT_EQ(list.at("data").at("22"), "null settings");

  // A deleted row stays listed with its last values.
  game.Exec("Module", "DELETE FROM `game_server` WHERE `ServerID` = 10");
  EXPECT_EQ(console.Call("GET", "/api/v1/game-server/getServerList").at("data").at("10"), "S10");

  // The full entries, without a password.
  auto all = console.Exchange("GET", "/api/v1/game-server/getServerListAllInfo");
  EXPECT_EQ(all.status, 200);
  // The opening quote with the prefix matches both stored values, "pw" and "pw2", wherever they
  // would appear as a JSON string.
  EXPECT_EQ(all.body.find("\"pw"), std::string::npos) << all.body;
  auto info = json_of(all);
  EXPECT_EQ(Msg(info), "查询成功");
  // Points into `info`, which must outlive it. It stays null when server 30 is missing, and the
  // ASSERT below stops the test before it is dereferenced.
  const boost::json::object* secrets = nullptr;
  for (const auto& e : info.at("data").as_array())
    if (e.at("ServerID") == 30) secrets = &e.as_object();
  ASSERT_NE(secrets, nullptr) << all.body;
  // The password's key is kept with an empty value rather than removed, and the fields beside it
  // come through unchanged.
  EXPECT_EQ(secrets->at("DBConfigs").at("Season").at("DBPwd"), "");
  EXPECT_EQ(secrets->at("DBConfigs").at("Season").at("DBUser"), "season");
  const auto& season_cache = secrets->at("MemCacheConfigs").at("Season").as_object();
  EXPECT_EQ(season_cache.at("AuthPwd"), "");
  // Season was stored without a Prefix and gets no empty one in the answer, while Chat's is passed
  // on.
  EXPECT_FALSE(season_cache.contains("Prefix"));
  EXPECT_EQ(secrets->at("MemCacheConfigs").at("Chat").at("Prefix"), "c:");
  std::vector<std::string> fields;
  for (const auto& [k, v] : *secrets) fields.emplace_back(k);
  EXPECT_EQ(fields, (std::vector<std::string>{"ServerID", "ServerName", "ServerStatus", "CanCreateRole", "OpenTime",
                                              "OpenShowTime", "DBConfigs", "MemCacheConfigs", "CurrentArea", "NextArea",
                                              "ClientVersion"}));
  // The stored passwords are still in the table and nowhere in the server's output.
  EXPECT_NE(game.Rows("Module", "SELECT `DBConfigs` FROM `game_server` WHERE `ServerID` = 30")[0][0].find("\"pw\""),
            std::string::npos);
  EXPECT_EQ(console.server().Out().find("pw2"), std::string::npos);
  EXPECT_EQ(console.server().Err().find("pw2"), std::string::npos);

  // Status changes: two numbers, status 3 or 4.
  struct Case {
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"[7,5]", 400, R"({"error":"暂时仅支持维护/开放"})"},     {"[7]", 400, R"({"error":"无效的请求数据"})"},
      {"[7,3,1]", 400, R"({"error":"无效的请求数据"})"},        {"null", 400, R"({"error":"无效的请求数据"})"},
      {"[7,\"3\"]", 400, R"({"error":"无效的请求数据"})"},      {"[7,3.0]", 400, R"({"error":"无效的请求数据"})"},
      {"[7,4294967299]", 400, R"({"error":"无效的请求数据"})"}, {"{\"id\":7}", 400, R"({"error":"无效的请求数据"})"},
      {"not json", 400, R"({"error":"无效的请求数据"})"},
  };
  // The refusals fall into two kinds. `[7,5]` is well formed but names a status that is not
  // allowed; the others do not have the shape of two integers. 4294967299 is 2^32 + 3, which cut
  // to 32 bits would be the valid status 3, so it must be refused and not wrapped. `3.0` is
  // refused too, although its value is 3.
  for (const auto& c : cases) {
    auto r = console.Exchange("PUT", "/api/v1/game-server/updateServerStatus", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  // An unknown server is no error: 999 gets the same message as a real change. The message alone
  // proves nothing, which is why the table is read after the change to server 7.
  auto missing = console.Call("PUT", "/api/v1/game-server/updateServerStatus", "[999,4]");
  EXPECT_EQ(missing.at("code"), 200);
  EXPECT_EQ(Msg(missing), "修改完成");
  EXPECT_TRUE(missing.at("data").is_null());
  EXPECT_EQ(Msg(console.Call("PUT", "/api/v1/game-server/updateServerStatus", "[7,3]")), "修改完成");
  EXPECT_EQ(game.Rows("Module", "SELECT `ServerStatus` FROM `game_server` WHERE `ServerID` = 7"),
            (std::vector<std::vector<std::string>>{{"3"}}));
  // Exactly one row with status 3 means that the update was limited to server 7.
  EXPECT_EQ(game.Rows("Module", "SELECT COUNT(*) FROM `game_server` WHERE `ServerStatus` = 3"),
            (std::vector<std::vector<std::string>>{{"1"}}));

  // The client version of every row; without "query" the empty text.
  auto version = console.Call("GET", "/api/v1/game-server/updateClientVersion?query=1.0.7");
  EXPECT_EQ(Msg(version), "修改完成");
  EXPECT_TRUE(version.at("data").is_null());
  // DISTINCT returns a single row only if all rows hold the same version, so this also covers 20
  // and 21, which the listing leaves out.
  EXPECT_EQ(game.Rows("Module", "SELECT DISTINCT `ClientVersion` FROM `game_server`"),
            (std::vector<std::vector<std::string>>{{"1.0.7"}}));
  EXPECT_EQ(Msg(console.Call("GET", "/api/v1/game-server/updateClientVersion")), "修改完成");
  // The call without "query" has to overwrite 1.0.7, not leave it in place.
  EXPECT_EQ(game.Rows("Module", "SELECT DISTINCT `ClientVersion` FROM `game_server`"),
            (std::vector<std::vector<std::string>>{{""}}));
}

// The Module database exists and holds a row, but the console gets no pool for it. The row can
// then be read directly at the end to show that the refused changes wrote nothing.
TEST(GameServerArea, WithoutTheModulePoolChangesAreRefusedAndListsAreEmpty) {
  testsupport::GameDatabases game;
  game.AddGameServer({.ServerID = 1, .ServerName = "S1"});
  e2e::Console console("mysql", {}, game.GameFiles({.pools = {"Shared", "Config", "User"}}));
  ASSERT_TRUE(console.ok());

  auto version = console.Exchange("GET", "/api/v1/game-server/updateClientVersion?query=1.0.7");
  EXPECT_EQ(version.status, 400);
  EXPECT_EQ(version.body, R"({"error":"修改数据库失败"})");
  auto status = console.Exchange("PUT", "/api/v1/game-server/updateServerStatus", "[1,3]");
  EXPECT_EQ(status.status, 400);
  EXPECT_EQ(status.body, R"({"error":"修改数据库失败"})");
  auto list = console.Call("GET", "/api/v1/game-server/getServerList");
  EXPECT_EQ(Msg(list), "查询成功");
  // Each listing keeps its own JSON type when there is nothing to show: an object for the names by
  // id, an array for the full entries.
  EXPECT_EQ(list.at("data"), boost::json::object{});
  EXPECT_EQ(console.Call("GET", "/api/v1/game-server/getServerListAllInfo").at("data"), boost::json::array{});
  EXPECT_NE(
      console.server().Out().find("[ERROR] GetGameServerInfoManager GetConn Module err:Module db pool not inited"),
      std::string::npos);
  // Read by the fixture, not through the console: the version and status are still the ones the
  // row started with.
  EXPECT_EQ(game.Rows("Module", "SELECT `ClientVersion`, `ServerStatus` FROM `game_server`"),
            (std::vector<std::vector<std::string>>{{"", "0"}}));

  // The group's token check and role check.
  for (const char* route : {"/getServerList", "/getServerListAllInfo", "/updateClientVersion"}) {
    const std::string target = std::string("/api/v1/game-server") + route;
    // No token ends in 401 before any role is looked at; a valid token of a role without access to
    // the route ends in 403.
    EXPECT_EQ(console.CallAs("", "GET", target), boost::json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
    EXPECT_EQ(console.CallAs(console.TokenOfRole("editor"), "GET", target),
              boost::json::parse(R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})"));
  }
  EXPECT_EQ(console.CallAs("", "PUT", "/api/v1/game-server/updateServerStatus", "[1,3]"),
            boost::json::parse(R"({"code":401,"msg":"cookie token is empty"})"));
}

}  // namespace
