// A game database that stops answering while requests reach it (a proxy in
// front of it stops forwarding): the request on the open connection ends at
// the pool's read limit, those that need a new connection at the limit of
// connecting (the server's greeting never comes), each with its area's usual
// failure; once the database is back they answer as before.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console.h"
#include "game_fixture.h"
#include "tcp_proxy.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(GamePools, ARequestToAFrozenGameDatabaseEndsAtTheReadLimit) {
  testsupport::GameDatabases game;
  const auto shared = game.PoolSettings("Shared");
  testsupport::TcpProxy proxy(static_cast<int>(shared.at("DBPort").to_number<int64_t>()));
  auto files = game.GameFiles();
  auto pools = boost::json::parse(files["config/mysqls.json"]);
  auto& settings = pools.at("Common").at("Shared").as_object();
  settings["DBHost"] = "127.0.0.1";
  settings["DBPort"] = proxy.port();
  settings["ReadTimeout"] = 2;
  settings["WriteTimeout"] = 2;
  files["config/mysqls.json"] = boost::json::serialize(pools);
  e2e::Console console("mysql", {}, files);
  ASSERT_TRUE(console.ok());
  game.Exec("Shared", "INSERT INTO `game_notice` (`NoticeID`, `ServerIDs`, `NoticeContent`) VALUES (3, '[1]', 'x')");

  struct Case {
    std::string method, target;
    std::string frozen;  // the answer's code, message and data while frozen
  } cases[] = {
      {"GET", "/api/v1/game-server/listGameNotice", "200 查询成功 null"},
      {"GET", "/api/v1/game-server/getSystemMail", "500"},
      {"PUT", "/api/v1/game-server/listSysMarquee?pageIndex=1&pageSize=10", "500"},
  };
  // The answer's code, and its message and data when it is 200; waits
  // longer than a request can be held, so that a late answer is seen late.
  auto seen = [&](const Case& c) -> std::string {
    e2e::Connection conn(console.server().port());
    const e2e::HeaderList admin = {{"Authorization", "Bearer " + console.admin_token()}, {"Connection", "close"}};
    if (!conn.Send(e2e::RequestText(c.method, c.target, admin))) return "not sent";
    auto answer = conn.Read(40s);
    if (!answer) return "no answer";
    boost::system::error_code ec;
    auto r = boost::json::parse(answer->body, ec);
    if (ec || !r.is_object()) return answer->body;
    std::string out = boost::json::serialize(r.at("code"));
    if (r.at("code") == 200)
      out += " " + std::string(r.at("msg").as_string()) + " " + boost::json::serialize(r.at("data"));
    return out;
  };
  for (const auto& c : cases) EXPECT_EQ(seen(c).substr(0, 3), "200") << c.target;

  proxy.Stop();
  bool first = true;
  for (const auto& c : cases) {
    const auto start = Clock::now();
    EXPECT_EQ(seen(c), c.frozen) << c.target;
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1900ms) << c.target;
    EXPECT_LT(took, first ? 2s + 3s : 10s + 3s) << c.target;
    first = false;
  }

  proxy.Resume();
  for (const auto& c : cases) EXPECT_EQ(seen(c).substr(0, 3), "200") << c.target;
  auto list = console.Call("GET", "/api/v1/game-server/listGameNotice");
  ASSERT_TRUE(list.at("data").is_array()) << list;
  EXPECT_EQ(list.at("data").as_array().size(), 1u);
}

}  // namespace
