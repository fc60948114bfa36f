// The game routes on a request host that `databases` does not name: those
// that take the console database first, as the console areas do, answer
// its absence ("db connect not exist", code 500); the others answer as on
// a host that has one.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "console.h"
#include "game_fixture.h"

namespace {

// One server runs with a single entry in `databases`, and each route is asked twice with nothing
// but the Host header changed. The difference between the two answers therefore shows whether a
// route needs the console database before it does its own work.
TEST(GameHosts, RoutesThatTakeTheConsoleDatabaseAnswerItsAbsence) {
  testsupport::ScratchDatabase console(platform::sql::Dialect::kMysql, "brandel_game_hosts");
  ASSERT_TRUE(e2e::Console::Migrate(console));
  testsupport::GameDatabases game;
  game.AddGameServer({.ServerID = 1, .ServerName = "S1"});
  e2e::BrandelServer::Options o;
  o.port = e2e::FreePort();
  // The entry is appended as text to the default settings, so its indentation decides where it
  // lands in them. `console.test` is the only host it names, which leaves `other.test` without a
  // database.
  o.settings = e2e::DefaultSettingsOn(console, o.port) + "  databases:\n    console.test: {driver: mysql, source: '" +
               console.source() + "'}\n";
  o.files = game.GameFiles();
  e2e::BrandelServer server(std::move(o));
  ASSERT_TRUE(server.Start()) << server.Err() << server.Out();

  struct Case {
    std::string method, target, body;
    bool takes_console_db;
  } cases[] = {
      {"PUT", "/api/v1/game-log/queryOperateLogs", R"({"PageIndex":1,"PageSize":10})", true},
      {"GET", "/api/v1/sys-user-data/listRegist?pageIndex=1&pageSize=10", "", true},
      {"GET", "/api/v1/game/42", "", true},
      {"GET",
       "/api/v1/sys-action-analysis/listActionCount?actionType=1&channelId=1&timeRange[]=2025-01-01&timeRange[]="
       "2025-01-02",
       "", true},
      {"GET", "/api/v1/online/getOnlineCount?serverId=-1&channelId=-1&timeRange[]=08:00&timeRange[]=08:02", "", true},
      {"GET", "/api/v1/game-server/getServerList", "", false},
      {"GET", "/api/v1/game-server/getItemConfig", "", false},
      {"GET", "/api/v1/game-server/listGameRoleInfo?pageIndex=1&pageSize=10&serverID=1", "", false},
      {"GET", "/api/v1/online/listServer", "", false},
      {"GET", "/api/v1/sys-statics/listUserAction", "", false},
      {"GET", "/api/v1/sys-loss-analysis/listLossData?lossType=1&timeRange[]=2025-01-01&timeRange[]=2025-01-01", "",
       false},
  };
  // The answer's code and message ("no answer" when none came).
  auto answer = [&](const Case& c, const std::string& host) -> std::string {
    e2e::HeaderList headers = {{"Authorization", "Bearer " + e2e::TestToken(1)}, {"Host", host}};
    if (!c.body.empty()) headers.push_back({"Content-Type", "application/json"});
    auto r = e2e::Call(server.port(), c.method, c.target, headers, c.body);
    if (!r) return "no answer";
    boost::system::error_code ec;
    auto v = boost::json::parse(r->body, ec);
    // An answer without a JSON "code" is shown as HTTP status and raw body, so a 404 page reads
    // "404 ..." in the failure text.
    if (ec || !v.is_object() || !v.as_object().contains("code")) return std::to_string(r->status) + " " + r->body;
    return boost::json::serialize(v.at("code")) + " " + testsupport::Msg(v);
  };
  const std::string absent = "500 db connect not exist";
  for (const auto& c : cases) {
    // The control: on the named host the same request must not report an absent database, or the
    // check on the other host would prove nothing about the host.
    EXPECT_NE(answer(c, "console.test"), absent) << c.target;
    const std::string elsewhere = answer(c, "other.test");
    if (c.takes_console_db)
      EXPECT_EQ(elsewhere, absent) << c.target;
    else
      EXPECT_NE(elsewhere, absent) << c.target;
    // "no answer" also differs from the absence text, so without this check a dropped connection
    // would pass for the routes that need no console database.
    EXPECT_NE(elsewhere, "no answer") << c.target;
  }
}

}  // namespace
