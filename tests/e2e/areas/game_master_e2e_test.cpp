// Game-master commands go out after the operator's answer, on the sender of
// their own: a game side that accepts and never answers holds neither the
// answers nor the other requests, a healthy one hears the commands in the
// order the requests were answered, and a full sender or the shutdown drops
// commands with one line. The figures of the flood are printed for the
// record (run this program with BRANDEL_EXE pointing at another build to
// compare).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <semaphore>
#include <thread>

#include "console.h"
#include "game_fixture.h"
#include "http_recorder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// An answer held by the silent game side would wait out the command's
// exchange limit (5 s); one that comes within 4 s was not held, with room
// for a loaded machine (one that ran 12 tests on 6 busy cores answered the
// flood's marquees at a p99 of 1.6 s, against 0.1 s when idle).
constexpr Ms kQuick = 4s;

Ms since(Clock::time_point start) { return std::chrono::duration_cast<Ms>(Clock::now() - start); }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Answer times of one kind of request.
struct Times {
  std::vector<Ms> all;
  Ms at(double share) const {
    auto sorted = all;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted.empty() ? Ms(0) : sorted[std::max<std::size_t>(rank, 1) - 1];
  }
  std::string Text() const {
    return "p50 " + std::to_string(at(0.5).count()) + " ms, p99 " + std::to_string(at(0.99).count()) + " ms, max " +
           std::to_string(at(1).count()) + " ms (" + std::to_string(all.size()) + " answers)";
  }
};

// The most descriptors and threads the server process held while sampled.
class ProcessPeak {
 public:
  explicit ProcessPeak(pid_t pid) : pid_(pid), sampler_([this](std::stop_token stop) { run(stop); }) {}
  std::string Text() {
    sampler_.request_stop();
    sampler_.join();
    return "peak " + std::to_string(fds_) + " descriptors, " + std::to_string(threads_) + " threads";
  }

 private:
  void run(std::stop_token stop) {
    const std::string proc = "/proc/" + std::to_string(pid_);
    while (!stop.stop_requested()) {
      std::error_code ec;
      int fds = 0;
      for (auto it = std::filesystem::directory_iterator(proc + "/fd", ec); !ec && it != decltype(it)();
           it.increment(ec))
        ++fds;
      std::ifstream status(proc + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) threads_ = std::max(threads_, std::stoi(line.substr(8)));
      fds_ = std::max(fds_, fds);
      std::this_thread::sleep_for(20ms);  // the sampling period
    }
  }
  pid_t pid_;
  int fds_ = 0, threads_ = 0;
  std::jthread sampler_;
};

class GameMasterCommands : public ::testing::Test {
 protected:
  // A console whose game-master and login URLs are both on `side`.
  std::unique_ptr<e2e::Console> Start() {
    auto console = std::make_unique<e2e::Console>(
        "mysql", std::string{}, game.GameFiles({.game_master_url = side.Url("/gm"), .login_url = side.Url("/login")}));
    EXPECT_TRUE(console->ok());
    return console;
  }
  // A peer that accepts, reads the command and never answers.
  void Silent() { side.AnswerAfter(3600s); }

  testsupport::GameDatabases game;
  testsupport::HttpRecorder side;
};

const std::string kMarquee = R"({"ServerIDs":[1,2],"MsgContent":{"zh":"维护"},"Status":1})";

TEST_F(GameMasterCommands, ASilentGameSideHoldsNoOperatorsAnswer) {
  Silent();
  auto console = Start();
  ASSERT_TRUE(console->ok());
  game.Exec("Shared", "INSERT INTO `sys_marquee` (`MarqueeID`, `ServerIDs`, `MsgContent`) VALUES (41, '[3]', '{}')");
  struct Case {
    std::string target, body, msg;
  } cases[] = {
      {"/createGameNotice", R"({"ServerIDs":[1],"NoticeTitle":"t"})", "创建成功"},
      {"/updateGameNoticeStatus", "[1,1,0,0,2]", "ID:1 状态变动成功"},
      {"/delGameNotice", "[1]", "移除成功"},
      {"/addSysMarquee", kMarquee, "发送成功"},
      {"/updSysMarquee", "[41,2]", "更新成功"},
      {"/sendSystemMail", R"({"ServerId":[1]})", "发送成功"},
  };
  for (const auto& c : cases) {
    const auto start = Clock::now();
    auto r = console->Exchange("PUT", "/api/v1/game-server" + c.target, c.body);
    EXPECT_LT(since(start), kQuick) << c.target;
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_NE(r.body.find("\"msg\":\"" + c.msg + "\""), std::string::npos) << c.target << " " << r.body;
  }
  // The first command did go out (and waits for its reply).
  ASSERT_TRUE(side.WaitForRequests(1, 5s));
  EXPECT_EQ(side.Requests()[0].path, "/login");
}

TEST_F(GameMasterCommands, AFloodOfMarqueesAtASilentGameSideLeavesTheAnswersQuick) {
  Silent();
  auto console = Start();
  ASSERT_TRUE(console->ok());
  ProcessPeak peak(console->server().pid());
  std::mutex mu;
  Times marquees, infos;
  std::atomic<bool> flooding{true};
  // Another operator's page, five times a second while the flood lasts.
  std::jthread other([&] {
    while (flooding) {
      const auto start = Clock::now();
      auto r = e2e::Call(console->server().port(), "GET", "/info");
      const Ms took = since(start);
      EXPECT_TRUE(r && r->status == 200);
      {
        std::lock_guard lock(mu);
        infos.all.push_back(took);
      }
      std::this_thread::sleep_for(200ms - std::min<Ms>(took, 200ms));  // five a second
    }
  });
  // 100 marquees, 20 a second, each sent on time whatever the earlier ones
  // wait for; but no more than 15 at once, since the game database takes 16
  // calls at once and refuses the next, which twenty a second passed on a
  // loaded machine that held the answers for a second.
  std::vector<std::jthread> senders;
  std::counting_semaphore<15> at_once(15);
  const auto begin = Clock::now();
  for (int n = 0; n < 100; ++n) {
    std::this_thread::sleep_until(begin + n * 50ms);  // on time, twenty a second
    at_once.acquire();
    senders.emplace_back([&] {
      const auto start = Clock::now();
      auto r = console->Exchange("PUT", "/api/v1/game-server/addSysMarquee", kMarquee);
      const Ms took = since(start);
      at_once.release();
      EXPECT_EQ(r.status, 200);
      EXPECT_NE(r.body.find("\"msg\":\"发送成功\""), std::string::npos) << r.body;
      std::lock_guard lock(mu);
      marquees.all.push_back(took);
    });
  }
  senders.clear();
  flooding = false;
  other.join();

  std::cout << "addSysMarquee: " << marquees.Text() << "\n/info: " << infos.Text() << "\n" << peak.Text() << std::endl;
  ASSERT_EQ(marquees.all.size(), 100u);
  EXPECT_LT(marquees.at(0.99), kQuick) << marquees.Text();
  EXPECT_LT(infos.at(0.99), kQuick) << infos.Text();
  // Every command waits for its turn: the bound is not reached.
  EXPECT_EQ(count_of(console->server().Out(), "game-master command"), 0u) << console->server().Out();
}

TEST_F(GameMasterCommands, AHealthyGameSideHearsTheCommandsInTheOrderAnswered) {
  auto console = Start();
  ASSERT_TRUE(console->ok());
  game.Exec("Shared", "INSERT INTO `sys_marquee` (`MarqueeID`, `ServerIDs`, `MsgContent`) VALUES (41, '[3]', '{}')");
  struct Case {
    std::string target, body, path;
    int cmd;
  } cases[] = {
      {"/addSysMarquee", kMarquee, "/gm", 63010},
      {"/createGameNotice", R"({"ServerIDs":[1]})", "/login", 9},
      {"/sendSystemMail", R"({"ServerId":[5]})", "/gm", 63012},
      {"/updSysMarquee", "[41,2]", "/gm", 63010},
      {"/delGameNotice", "[]", "/login", 9},
      {"/updateGameNoticeStatus", "[1,1,0,0,2]", "/login", 9},
  };
  std::vector<std::pair<std::string, int>> sent;
  // Each request sent once the answer before it is read: on a connection of
  // its own, and on one kept alive, whose next request another worker may
  // serve while the one that answered has not yet handed its command over.
  e2e::Connection kept(console->server().port());
  const e2e::HeaderList headers = {{"Authorization", "Bearer " + console->admin_token()},
                                   {"Content-Type", "application/json"}};
  for (int round = 0; round < 10; ++round)
    for (const auto& c : cases) {
      const std::string target = "/api/v1/game-server" + c.target;
      if (round % 2 == 0) {
        EXPECT_EQ(console->Exchange("PUT", target, c.body).status, 200) << c.target;
      } else {
        auto r = kept.Call("PUT", target, headers, c.body);
        ASSERT_TRUE(r) << c.target;
        EXPECT_EQ(r->status, 200) << c.target;
      }
      sent.emplace_back(c.path, c.cmd);
    }
  ASSERT_TRUE(side.WaitForRequests(sent.size(), 10s));
  std::vector<std::pair<std::string, int>> heard;
  for (const auto& r : side.Requests()) {
    boost::system::error_code ec;
    auto envelope = boost::json::parse(r.body, ec);
    ASSERT_FALSE(ec) << r.body;
    heard.emplace_back(r.path, static_cast<int>(envelope.at("cmd").to_number<int64_t>()));
  }
  EXPECT_EQ(heard, sent);
}

TEST_F(GameMasterCommands, AFullSenderDropsTheCommandWithOneLine) {
  Silent();
  auto console = Start();
  ASSERT_TRUE(console->ok());
  const auto start = Clock::now();
  constexpr int kSent = 300;
  auto next = start;
  for (int n = 0; n < kSent; ++n) {
    // A hundred a second at most, also after a stall (no catching up in a
    // burst): flow control refuses past two hundred.
    std::this_thread::sleep_until(next);
    auto r = console->Exchange("PUT", "/api/v1/game-server/addSysMarquee", kMarquee);
    ASSERT_EQ(r.status, 200);
    ASSERT_NE(r.body.find("\"msg\":\"发送成功\""), std::string::npos) << r.body;
    next = std::max(next + 10ms, Clock::now());
  }
  const Ms took = since(start);
  // One command is in flight and 256 wait; each silent exchange that ran out
  // of its 5 seconds meanwhile made room for one more.
  const std::string out = console->server().Out();
  const auto dropped =
      static_cast<int>(count_of(out, "game-master command 63010 dropped: the queue is full (256 waiting)\n"));
  const int freed = static_cast<int>(took / 5s) + 1;
  EXPECT_LE(dropped, kSent - 257) << out;
  EXPECT_GE(dropped, kSent - 257 - freed) << out;
  EXPECT_EQ(count_of(out, " dropped: "), static_cast<std::size_t>(dropped));
}

// The stop has five seconds from the signal whatever the game side does:
// no post begins that the deadline would cut, the one under way ends at
// it, and every command that never went out is counted.
TEST_F(GameMasterCommands, AtShutdownTheWaitingCommandsAreDroppedWithinFiveSeconds) {
  constexpr int kCommands = 20;
  Silent();
  auto console = Start();
  ASSERT_TRUE(console->ok());
  for (int n = 0; n < kCommands; ++n)
    ASSERT_EQ(console->Exchange("PUT", "/api/v1/game-server/addSysMarquee", kMarquee).status, 200);
  // The signal goes while the first post has just begun. The side never
  // answers, so that post runs out of its own 5 seconds just before the
  // stop's deadline; a second one may begin then, and is cut at the
  // deadline instead of running its 5 seconds; none begins after it.
  ASSERT_TRUE(side.WaitForRequests(1, 5s));
  auto exit = console->server().Interrupt(15s);
  EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
  // For the reader: about five seconds. The time itself is not asserted (a
  // loaded machine adds its own delays); what the stop did by its deadline is.
  std::cout << "SIGINT to exit: " << exit.took.count() << " ms\n";
  const std::size_t posted = side.Requests().size();
  ASSERT_GE(posted, 1u);
  ASSERT_LE(posted, 2u) << exit.out;
  if (posted == 2) {
    EXPECT_NE(exit.out.find("\": stopped\n"), std::string::npos) << exit.out;
  }
  EXPECT_NE(exit.out.find("\n" + std::to_string(kCommands - posted) + " game-master commands dropped at shutdown\n"),
            std::string::npos)
      << posted << " posted\n"
      << exit.out;
}

TEST_F(GameMasterCommands, AtShutdownAHealthyGameSideStillHearsTheLastCommands) {
  auto console = Start();
  ASSERT_TRUE(console->ok());
  side.AnswerAfter(50ms);
  for (int n = 0; n < 20; ++n)
    ASSERT_EQ(console->Exchange("PUT", "/api/v1/game-server/addSysMarquee", kMarquee).status, 200);
  auto exit = console->server().Interrupt(15s);
  EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
  EXPECT_EQ(side.Requests().size(), 20u);
  EXPECT_EQ(exit.out.find("dropped"), std::string::npos) << exit.out;
}

}  // namespace
