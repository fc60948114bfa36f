// A game database that stops answering while requests reach it (a proxy in
// front of it stops forwarding): the first request ends at the pool's read
// limit, the next ones at once, each with its area's usual failure; the
// requests that wait on it never take the workers that the other routes
// need; once the database is back they answer as before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "console.h"
#include "game_fixture.h"
#include "tcp_proxy.h"
#include "wait.h"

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
    // The first runs into the read limit; the pool fails the next at once.
    if (first) {
      EXPECT_GE(took, 1900ms) << c.target;
    }
    EXPECT_LT(took, first ? 2s + 3s : 1s) << c.target;
    first = false;
  }

  proxy.Resume();
  // The pool's probe finds the database back within a second or two.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return seen(cases[0]) != cases[0].frozen; }, 10s, 100ms));
  for (const auto& c : cases) EXPECT_EQ(seen(c).substr(0, 3), "200") << c.target;
  auto list = console.Call("GET", "/api/v1/game-server/listGameNotice");
  ASSERT_TRUE(list.at("data").is_array()) << list;
  EXPECT_EQ(list.at("data").as_array().size(), 1u);
}

// 70 requests on the registry while its database is frozen: the reload in
// flight is shared and at most 16 wait on the pool, so the workers answer
// the other routes meanwhile; each request ends within the pool's limit,
// with the registry as it was read before.
TEST(GamePools, AFrozenRegistryDatabaseHoldsOnlyItsOwnRequests) {
  testsupport::GameDatabases game;
  game.AddGameServer({.ServerID = 1, .ServerName = "S1"});
  const auto module = game.PoolSettings("Module");
  testsupport::TcpProxy proxy(static_cast<int>(module.at("DBPort").to_number<int64_t>()));
  auto files = game.GameFiles();
  auto pools = boost::json::parse(files["config/mysqls.json"]);
  auto& settings = pools.at("Common").at("Module").as_object();
  settings["DBHost"] = "127.0.0.1";
  settings["DBPort"] = proxy.port();
  settings["ReadTimeout"] = 2;  // the pool's limit: to connect, to read, to write
  settings["WriteTimeout"] = 2;
  files["config/mysqls.json"] = boost::json::serialize(pools);
  e2e::Console console("mysql", {}, files);
  ASSERT_TRUE(console.ok());
  const auto names = [&] { return console.Call("GET", "/api/v1/game-server/getServerList").at("data"); };
  ASSERT_EQ(names(), boost::json::parse(R"({"1":"S1"})"));

  proxy.Stop();
  game.Exec("Module", "UPDATE `game_server` SET `ServerName` = 'S2'");  // past the proxy, for after
  constexpr int kWaiting = 70;
  struct Seen {
    std::string answer;
    Clock::duration took{};
  };
  std::vector<Seen> seen(kWaiting);
  std::atomic<int> sent{0}, answered{0};
  std::vector<std::thread> waiting;
  for (int i = 0; i < kWaiting; ++i)
    waiting.emplace_back([&, i] {
      const auto start = Clock::now();
      e2e::Connection conn(console.server().port());
      const e2e::HeaderList admin = {{"Authorization", "Bearer " + console.admin_token()}, {"Connection", "close"}};
      const bool out = conn.Send(e2e::RequestText("GET", "/api/v1/game-server/getServerList", admin));
      ++sent;
      auto r = out ? conn.Read(30s) : std::nullopt;
      seen[i].took = Clock::now() - start;
      ++answered;
      if (!r) return;
      boost::system::error_code ec;
      auto v = boost::json::parse(r->body, ec);
      seen[i].answer = ec ? r->body : testsupport::Msg(v) + " " + boost::json::serialize(v.at("data"));
    });
  // Every thread is joined below, whatever fails before (an ASSERT here would leave them running).
  EXPECT_TRUE(testsupport::WaitUntil([&] { return sent.load() == kWaiting; }, 10s));

  for (const char* target : {"/info", "/api/v1/post"}) {
    const auto start = Clock::now();
    auto r = e2e::Call(console.server().port(), "GET", target, {{"Authorization", "Bearer " + console.admin_token()}});
    EXPECT_LT(Clock::now() - start, 1s) << target;
    EXPECT_EQ(r ? r->status : 0, 200) << target;
  }
  EXPECT_LT(answered.load(), kWaiting) << "asked while requests still waited on the frozen pool";

  for (auto& t : waiting) t.join();
  for (int i = 0; i < kWaiting; ++i) {
    EXPECT_EQ(seen[i].answer, R"(查询成功 {"1":"S1"})") << i;
    EXPECT_LT(seen[i].took, 2s + 1s) << i;
  }
  const std::string out = console.server().Out();
  size_t trips = 0;
  for (size_t at = out.find("failed a call: "); at != std::string::npos; at = out.find("failed a call: ", at + 1))
    ++trips;
  EXPECT_EQ(trips, 1u) << out;

  proxy.Resume();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return names() == boost::json::parse(R"({"1":"S2"})"); }, 10s, 100ms))
      << names();
}

}  // namespace
