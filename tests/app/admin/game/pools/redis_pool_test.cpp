// The game's Redis pool, against the test Redis and against a stand-in that
// records every command.
#include "app/admin/game/pools/redis_pool.h"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <future>
#include <thread>

#include "fake_redis.h"
#include "redis_env.h"
#include "wait.h"

namespace {

using app::admin::game::pools::RedisConfig;
using app::admin::game::pools::RedisPool;
using redisfake::Command;
using redisfake::FakeRedis;

// Database 5 by default, so that a pool which forgot its SELECT would write to database 0 and be
// noticed.
RedisConfig RealRedis(int db = 5) { return {.MaxIdle = 2, .Addr = redistest::Addr(), .DBIndex = db}; }

// Commands of the fake without the PING that precedes each reuse.
std::vector<Command> WithoutPings(const std::vector<Command>& commands) {
  std::vector<Command> out;
  // The whole command is compared, so only a bare PING is left out; the order of the others is
  // kept.
  for (const auto& c : commands)
    if (c != Command{"PING"}) out.push_back(c);
  return out;
}

TEST(RedisPool, ValuesAsTheGameReadsThem) {
  RedisPool pool(RealRedis());
  const std::string p = redistest::Prefix("gamepool");
  // A missing key is a success that reads as an empty text or as 0, so a caller cannot tell it
  // from a stored empty text or a stored 0.
  auto missing = pool.GetString(p + "missing");
  ASSERT_TRUE(missing) << missing.error().text;
  EXPECT_EQ(*missing, "");
  auto missing_n = pool.GetInt64(p + "missing");
  ASSERT_TRUE(missing_n) << missing_n.error().text;
  EXPECT_EQ(*missing_n, 0);

  ASSERT_TRUE(pool.Set(p + "n", 42));
  EXPECT_EQ(pool.GetString(p + "n").value_or("?"), "42");
  EXPECT_EQ(pool.GetInt64(p + "n").value_or(-1), 42);
  // This is -(2^53 + 1), the first whole number below zero that a double cannot hold. A detour
  // through floating point would give back -9007199254740992.
  ASSERT_TRUE(pool.Set(p + "neg", int64_t{-9007199254740993}));
  EXPECT_EQ(pool.GetInt64(p + "neg").value_or(0), -9007199254740993);

  ASSERT_TRUE(pool.Set(p + "text", "abc"));
  auto bad = pool.GetInt64(p + "text");
  ASSERT_FALSE(bad);
  // The error quotes the stored value, so a log shows what could not be read as a number.
  EXPECT_NE(bad.error().text.find("\"abc\""), std::string::npos) << bad.error().text;

  ASSERT_TRUE(pool.Del(p + "n"));
  ASSERT_TRUE(pool.Del(p + "n")) << "deleting a missing key is no error";
  EXPECT_EQ(pool.GetString(p + "n").value_or("?"), "");

  // The chosen database holds the values, database 0 does not.
  auto db0 = redistest::Connect();
  ASSERT_TRUE(db0);
  EXPECT_TRUE(db0->Do({"GET", p + "text"})->is_nil());
  // The server outlives the test, so the keys are removed by hand.
  pool.Del(p + "text");
  pool.Del(p + "neg");
}

TEST(RedisPool, ValuesOtherThanDecimalIntegersAreErrors) {
  RedisPool pool(RealRedis());
  const std::string key = redistest::Prefix("gamepool-int") + "k";
  struct Case {
    std::string stored;
    bool ok;
    int64_t want;
  };
  // A leading plus is accepted, blanks, fractions and hexadecimal are not. 9223372036854775807 is
  // the largest int64, and one more must be an error instead of wrapping round. An empty stored
  // text is an error too, unlike a missing key, which reads as 0.
  const Case cases[] = {
      {"+7", true, 7},    {"-7", true, -7},  {"9223372036854775807", true, INT64_MAX},
      {"", false, 0},     {" 7", false, 0},  {"7 ", false, 0},
      {"7.0", false, 0},  {"+-7", false, 0}, {"9223372036854775808", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(pool.Set(key, c.stored));
    auto v = pool.GetInt64(key);
    EXPECT_EQ(v.has_value(), c.ok) << "\"" << c.stored << "\"";
    // The number is compared only where one is expected and present; a mismatch of the two is
    // already reported above.
    if (c.ok && v) {
      EXPECT_EQ(*v, c.want);
    }
  }
  pool.Del(key);
}

// Watches the test Redis with MONITOR while `run` works, and gives back the
// lines of the connection that sent a command naming `key`.
std::vector<std::string> MonitoredLinesOf(const std::string& key, const std::function<void()>& run) {
  auto hp = platform::redis::SplitAddr(redistest::Addr());
  EXPECT_TRUE(hp);
  redisContext* m = redisConnect(hp->host.c_str(), hp->port);
  EXPECT_TRUE(m && !m->err);
  // Bounds each wait for a line to five seconds. If the key never shows up, the read fails and the
  // loop ends instead of blocking for good.
  timeval tv{5, 0};
  redisSetTimeout(m, tv);
  // The reply to MONITOR is awaited before run starts, so the server is already watching when the
  // first command arrives. Lines sent during run wait in the socket until the loop reads them.
  freeReplyObject(redisCommand(m, "MONITOR"));
  run();
  // A line reads: 1700000000.123456 [3 127.0.0.1:54321] "GET" "key"
  std::vector<std::string> lines;
  std::string client;
  // Reading stops at the first line that names the key, so later commands are not seen. The count
  // is a second bound, for a server kept busy by other clients.
  for (int i = 0; i < 100000 && client.empty(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(m, &raw) != REDIS_OK) break;
    auto* r = static_cast<redisReply*>(raw);
    // The text belongs to the reply, so it is copied before the reply is freed.
    std::string line(r->str, r->len);
    freeReplyObject(r);
    lines.push_back(line);
    if (line.find("\"" + key + "\"") != std::string::npos) {
      const auto open = line.find('[');
      client = line.substr(line.find(' ', open) + 1, line.find(']') - line.find(' ', open) - 1);
    }
  }
  redisFree(m);
  EXPECT_FALSE(client.empty()) << "the command on " << key << " was not seen";
  std::vector<std::string> mine;
  // A second pass is needed because AUTH and SELECT come before the command that reveals the
  // client. The blank in front and the bracket behind make the whole address match, so port 5432
  // is not taken for 54321.
  for (const auto& l : lines)
    if (l.find(" " + client + "]") != std::string::npos) mine.push_back(l);
  return mine;
}

TEST(RedisPool, ADatabaseIsChosenOnlyWithoutAProxy) {
  struct Case {
    bool twem;
    bool want_select;
    std::string db_shown;
  };
  // Both cases configure database 3. With proxy support no SELECT is sent and the command runs in
  // database 0; without it the server shows database 3.
  const Case cases[] = {{true, false, "[0 "}, {false, true, "[3 "}};
  for (const auto& c : cases) {
    RedisConfig config = RealRedis(3);
    config.TwemProxySupport = c.twem;
    RedisPool pool(config);
    const std::string key = redistest::Prefix("gamepool-monitor") + "k";
    // The assertion leaves only the lambda, so the list of lines is checked separately afterwards.
    const auto lines = MonitoredLinesOf(key, [&] { ASSERT_TRUE(pool.GetString(key)); });
    ASSERT_FALSE(lines.empty());
    bool select = false, auth = false;
    for (const auto& l : lines) {
      select = select || l.find("\"SELECT\"") != std::string::npos;
      auth = auth || l.find("\"AUTH\"") != std::string::npos;
    }
    EXPECT_EQ(select, c.want_select) << "TwemProxySupport " << c.twem;
    EXPECT_FALSE(auth) << "no password, no AUTH";
    // The last line is the GET itself, as reading stopped there. Both positions being equal means
    // the first bracket opens with the expected database number.
    EXPECT_EQ(lines.back().find(c.db_shown), lines.back().find('[')) << lines.back();
  }
}

TEST(RedisPool, ConnectingSendsAuthAndSelectAsConfigured) {
  struct Case {
    std::string password;
    bool twem;
    std::vector<Command> want;
  };
  // AUTH must come before SELECT, since a server with a password refuses other commands until
  // then. The password with a blank and a slash arrives as one argument, so it is not pasted into
  // a command line. The two settings are independent: a proxy drops SELECT but keeps AUTH.
  const Case cases[] = {
      {"", false, {{"SELECT", "3"}, {"GET", "k"}}},
      {"p@ss w/rd", false, {{"AUTH", "p@ss w/rd"}, {"SELECT", "3"}, {"GET", "k"}}},
      {"", true, {{"GET", "k"}}},
      {"pw", true, {{"AUTH", "pw"}, {"GET", "k"}}},
  };
  for (const auto& c : cases) {
    FakeRedis fake;
    RedisPool pool(
        {.MaxIdle = 1, .Addr = fake.Addr(), .AuthPwd = c.password, .DBIndex = 3, .TwemProxySupport = c.twem});
    ASSERT_TRUE(pool.GetString("k"));
    ASSERT_EQ(fake.Connections().size(), 1u);
    // The whole list is compared, so an extra command would fail the test. No PING appears,
    // because a new connection is not probed before its first use.
    EXPECT_EQ(fake.Connections()[0], c.want) << "password \"" << c.password << "\" twem " << c.twem;
  }
}

TEST(RedisPool, ConnectionsAreMadeLazilyAndLogged) {
  FakeRedis fake;
  // Capturing starts before the pool is built, so a line logged by the constructor would be
  // counted as well.
  testing::internal::CaptureStdout();
  RedisPool pool({.MaxIdle = 1, .Addr = fake.Addr()});
  EXPECT_TRUE(fake.Connections().empty()) << "building the pool connects nowhere";
  ASSERT_TRUE(pool.Set("a", "1"));
  ASSERT_TRUE(pool.Set("b", "2"));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(fake.Connections().size(), 1u) << "the idle connection is lent again";
  // SELECT is sent even for database 0, and once per connection, not per command. The PING stands
  // before the second SET because that one borrows an idle connection.
  EXPECT_EQ(fake.Connections()[0],
            (std::vector<Command>{{"SELECT", "0"}, {"SET", "a", "1"}, {"PING"}, {"SET", "b", "2"}}));
  EXPECT_NE(out.find("[INFO] [redisPool]创建一个redis连接\n"), std::string::npos) << out;
  // The first and the last place of the word are the same, so it occurs exactly once.
  EXPECT_EQ(out.find("创建"), out.rfind("创建")) << "one connection, one line";
}

TEST(RedisPool, FailuresToConnectAreLoggedWithTheAddressOnly) {
  const std::string secret = "pw-t21-never-shown";
  const std::string closed = "127.0.0.1:" + std::to_string(redistest::ClosedPort());
  struct Case {
    RedisConfig config;
    std::string error;  // part of the command's error
    std::string line;   // part of the logged line; empty: no error line
  };
  // The cases fail at successive stages: nobody listens on the port, the address has no port to
  // dial, AUTH is refused, SELECT is refused. Both dial failures share one form of message. Index
  // 999 lies far beyond the 16 databases Redis has by default.
  const Case cases[] = {
      {{.Addr = closed, .AuthPwd = secret}, "dial tcp " + closed, "[ERROR] [redisPool] dial tcp:" + closed + " err "},
      {{.Addr = "no-port", .AuthPwd = secret}, "dial tcp no-port", "[redisPool] dial tcp:no-port err "},
      // The test Redis has no password: AUTH is refused, without a line.
      {{.Addr = redistest::Addr(), .AuthPwd = secret}, "AUTH", ""},
      {{.Addr = redistest::Addr(), .DBIndex = 999},
       "SELECT",
       "[ERROR] [redisPool] Do tcp:" + redistest::Addr() + " err "},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    RedisPool pool(c.config);
    auto r = pool.GetString("k");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r) << c.error;
    EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
    // The password must stay out of the returned error as well as out of the log, as callers may
    // print either.
    EXPECT_EQ(r.error().text.find(secret), std::string::npos) << r.error().text;
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    if (c.line.empty()) {
      EXPECT_EQ(out.find("[ERROR]"), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    EXPECT_EQ(pool.ActiveCount(), 0) << "a failed connection is not counted";
  }
}

TEST(RedisPool, AFullPoolRefusesAtOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> arrived;
  // The handler holds back the answer to one GET, which keeps the pool's only connection lent for
  // as long as the test wants. A second GET of "slow" would set the promise again and throw, so
  // the test asks for it once.
  FakeRedis fake([&](const Command& c) {
    if (c == Command{"GET", "slow"}) {
      arrived.set_value();
      released.wait();
    }
    return FakeRedis::DefaultReply(c);
  });
  RedisPool pool({.MaxIdle = 1, .MaxActive = 1, .Addr = fake.Addr()});
  auto slow = std::async(std::launch::async, [&] { return pool.GetString("slow"); });
  arrived.get_future().wait();  // the one connection is lent now
  // A pool that waited for a free connection would hang here, as the release comes only after this
  // call returns.
  auto second = pool.Set("other", "1");
  // Taken before the release, because afterwards the slow command could finish at any moment. A
  // timeout after zero seconds means it is still running.
  const bool first_still_running = slow.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  // The release comes before the assertions: one that left the test earlier would destroy the
  // future, whose destructor waits for the task, while the handler still waits for the release.
  release.set_value();
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().text.find("exhausted"), std::string::npos) << second.error().text;
  EXPECT_TRUE(first_still_running) << "the refusal did not wait for the lent connection";
  EXPECT_TRUE(slow.get());
  EXPECT_TRUE(pool.Set("other", "1")) << "given back, the connection serves the next command";
  EXPECT_EQ(fake.Connections().size(), 1u);
}

TEST(RedisPool, IdleConnectionsAreKeptUpToMaxIdle) {
  struct Case {
    int max_idle;
    int kept;
  };
  // Three connections are open at once, so the number kept is MaxIdle held between 0 and 3: -1
  // counts as 0, and 5 keeps only the 3 there are.
  for (const Case c : {Case{0, 0}, Case{-1, 0}, Case{1, 1}, Case{2, 2}, Case{5, 3}}) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> waiting{0};
    // Each GET waits until all three have arrived. Without this one connection could serve them in
    // turn, and there would be nothing surplus to close.
    FakeRedis fake([&](const Command& cmd) {
      if (cmd[0] == "GET") {
        ++waiting;
        released.wait();
      }
      return FakeRedis::DefaultReply(cmd);
    });
    RedisPool pool({.MaxIdle = c.max_idle, .Addr = fake.Addr()});
    std::vector<std::future<platform::Result<std::string>>> running;
    for (int i = 0; i < 3; ++i) running.push_back(std::async(std::launch::async, [&] { return pool.GetString("k"); }));
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return waiting >= 3; }, std::chrono::seconds(10), std::chrono::milliseconds(1)));
    EXPECT_EQ(pool.ActiveCount(), 3) << "MaxActive 0 sets no limit";
    release.set_value();
    for (auto& r : running) EXPECT_TRUE(r.get());
    // All three commands have returned by now, so their connections are already given back or
    // closed. Those beyond MaxIdle leave both counts, not just the idle one.
    EXPECT_EQ(pool.IdleCount(), c.kept) << "MaxIdle " << c.max_idle;
    EXPECT_EQ(pool.ActiveCount(), c.kept);
  }
}

TEST(RedisPool, IdleConnectionsCloseAfterIdleTimeout) {
  FakeRedis fake;
  RedisPool pool({.MaxIdle = 2, .IdleTimeout = 1, .Addr = fake.Addr()});
  ASSERT_TRUE(pool.Set("a", "1"));
  // IdleTimeout is in seconds, so 1200 ms is past the limit of 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the idle connection's second runs out
  ASSERT_TRUE(pool.Set("b", "2"));
  const auto conns = fake.Connections();
  ASSERT_EQ(conns.size(), 2u) << "the stale connection was not lent again";
  EXPECT_EQ(conns[0], (std::vector<Command>{{"SELECT", "0"}, {"SET", "a", "1"}})) << "closed without a PING";
  EXPECT_EQ(pool.ActiveCount(), 1);
}

TEST(RedisPool, AConnectionThatFailsThePingIsReplaced) {
  std::atomic<int> pings{0};
  FakeRedis fake([&](const Command& c) {
    // Only the first PING gets the empty text that closes the connection; later ones are answered
    // normally.
    if (c == Command{"PING"} && pings++ == 0) return std::string();  // the server drops the first idle one
    return FakeRedis::DefaultReply(c);
  });
  RedisPool pool({.MaxIdle = 1, .MaxActive = 1, .Addr = fake.Addr()});
  ASSERT_TRUE(pool.Set("a", "1"));
  // The caller notices nothing: the probe fails before SET is sent, so the command can go to a
  // fresh connection without running twice. With MaxActive 1 the dead connection must give up its
  // place before the new one is dialled.
  auto r = pool.Set("b", "2");
  ASSERT_TRUE(r) << r.error().text;
  const auto conns = fake.Connections();
  ASSERT_EQ(conns.size(), 2u);
  EXPECT_EQ(WithoutPings(conns[1]), (std::vector<Command>{{"SELECT", "0"}, {"SET", "b", "2"}}));
  EXPECT_EQ(pool.ActiveCount(), 1) << "the dead one no longer counts against MaxActive";
}

TEST(RedisPool, RepliesOfTheWrongKindAreErrorsOfTheCommand) {
  struct Case {
    std::string reply;
    bool string_ok;
    std::string string_want;
    bool int_ok;
    int64_t int_want;
  };
  // Each raw reply is read once as text and once as a number. The integer :5 is a number but no
  // text, +OK is a text but no number, and the bulk text 123 is both. A list with elements and an
  // error reply fail for both.
  const Case cases[] = {
      {"*2\r\n$1\r\na\r\n$1\r\nb\r\n", false, "", false, 0},
      {"*-1\r\n", true, "", true, 0},  // a nil list reads as a missing key
      {":5\r\n", false, "", true, 5},
      {"+OK\r\n", true, "OK", false, 0},
      {"$3\r\n123\r\n", true, "123", true, 123},
      {"-WRONGTYPE Operation against a key holding the wrong kind of value\r\n", false, "", false, 0},
  };
  for (const auto& c : cases) {
    // Only GET is answered with the odd reply, so SELECT and the PING before the second read still
    // succeed.
    FakeRedis fake([&](const Command& cmd) { return cmd[0] == "GET" ? c.reply : FakeRedis::DefaultReply(cmd); });
    RedisPool pool({.MaxIdle = 1, .Addr = fake.Addr()});
    auto s = pool.GetString("k");
    auto n = pool.GetInt64("k");
    EXPECT_EQ(s.has_value(), c.string_ok) << c.reply;
    if (s && c.string_ok) {
      EXPECT_EQ(*s, c.string_want);
    }
    EXPECT_EQ(n.has_value(), c.int_ok) << c.reply;
    if (n && c.int_ok) {
      EXPECT_EQ(*n, c.int_want);
    }
    // An unexpected reply has been read to its end, so the next command finds its own answer. Only
    // a broken connection has to be closed.
    EXPECT_EQ(fake.Connections().size(), 1u) << "the connection survives a reply it did not expect";
    EXPECT_EQ(pool.ActiveCount(), 1);
  }
}

TEST(RedisPool, ABrokenConnectionIsGivenUp) {
  FakeRedis fake([](const Command& c) { return c[0] == "GET" ? std::string() : FakeRedis::DefaultReply(c); });
  RedisPool pool({.MaxIdle = 1, .MaxActive = 1, .Addr = fake.Addr()});
  // Here the connection dies during the command itself, so the caller gets the error, unlike a
  // failed PING, which is hidden from it.
  auto r = pool.GetString("k");
  ASSERT_FALSE(r);
  EXPECT_EQ(pool.ActiveCount(), 0);
  EXPECT_TRUE(pool.Set("a", "1")) << "a new connection takes its place";
}

TEST(RedisPool, ConcurrentCommandsShareThePool) {
  // Eight threads compete for four connections, so refusals are expected here and counted rather
  // than treated as failures.
  RedisPool pool({.MaxIdle = 4, .MaxActive = 4, .Addr = redistest::Addr(), .DBIndex = 5});
  const std::string key = redistest::Prefix("gamepool-many") + "n";
  std::atomic<int> ok{0}, exhausted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto r = pool.Do({"INCR", key});
        if (r)
          ++ok;
        else if (r.error().text.find("exhausted") != std::string::npos)
          ++exhausted;
      }
    });
  for (auto& t : threads) t.join();
  // 8 threads times 50 commands make 400. Any other error would be counted nowhere and leave the
  // sum short.
  EXPECT_EQ(ok + exhausted, 400) << "every failure is a full pool, nothing else";
  EXPECT_LE(pool.ActiveCount(), 4);
  // The counter on the server must equal the successes: a refused INCR was never sent, and none
  // ran twice. The threads are joined, so a connection is free for this read.
  EXPECT_EQ(pool.GetInt64(key).value_or(-1), ok.load());
  pool.Del(key);
}

}  // namespace
