// The pooled Redis client against the test Redis.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/redis/redis.h"
#include "redis_env.h"

using namespace std::chrono_literals;
using platform::redis::Client;
using platform::redis::Options;
using platform::redis::Reply;

TEST(RedisClient, ArgumentsAreBinarySafe) {
  auto c = redistest::Connect();
  ASSERT_TRUE(c);
  const std::string p = redistest::Prefix("binary");
  // The line ends and "*3" look like the framing of a Redis command, so a client that pasted
  // arguments into the stream without their lengths would break here.
  const std::string key = p + "a key with spaces\r\n*3\r\n";
  // The explicit length 9 keeps the zero byte; without it the string would stop after "zero". The
  // rest holds a second command and printf-style markers, which must be stored as they are.
  const std::string value = std::string("zero\0byte", 9) + "\r\nSET " + p + "x y\r\n %s %b";
  ASSERT_TRUE(c->Do({"SET", key, value}));
  auto r = c->Do({"GET", key});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Reply::Kind::kString);
  EXPECT_EQ(r->text, value);
  // The text was one value, not commands: no key "x" came into being.
  auto exists = c->Do({"EXISTS", p + "x"});
  ASSERT_TRUE(exists);
  EXPECT_EQ(exists->integer, 0);
  c->Do({"DEL", key});
}

TEST(RedisClient, RepliesOfEveryKind) {
  auto c = redistest::Connect();
  ASSERT_TRUE(c);
  const std::string p = redistest::Prefix("kinds");
  ASSERT_TRUE(c->Do({"RPUSH", p + "list", "a", "b"}));
  ASSERT_TRUE(c->Do({"SET", p + "text", "not a number"}));

  // Every field is compared for every kind, so a reply must leave the fields it does not use at
  // their defaults: an integer reply has empty text, a nil has integer 0.
  struct Case {
    std::vector<std::string> argv;
    Reply::Kind kind;
    std::string text;
    long long integer;
  };
  const Case cases[] = {
      {{"PING"}, Reply::Kind::kStatus, "PONG", 0},
      {{"INCR", p + "n"}, Reply::Kind::kInteger, "", 1},
      {{"GET", p + "missing"}, Reply::Kind::kNil, "", 0},
      {{"LRANGE", p + "list", "0", "-1"}, Reply::Kind::kArray, "", 0},
  };
  for (const auto& k : cases) {
    auto r = c->Do(k.argv);
    ASSERT_TRUE(r) << k.argv[0] << ": " << r.error().message;
    EXPECT_EQ(r->kind, k.kind) << k.argv[0];
    EXPECT_EQ(r->text, k.text) << k.argv[0];
    EXPECT_EQ(r->integer, k.integer) << k.argv[0];
  }
  auto list = c->Do({"LRANGE", p + "list", "0", "-1"});
  ASSERT_EQ(list->elements.size(), 2u);
  EXPECT_EQ(list->elements[1].text, "b");

  // An error reply is the server's answer: reported as such, and the
  // connection stays in the pool.
  int open = c->OpenConnections();
  auto e = c->Do({"INCR", p + "text"});
  ASSERT_FALSE(e);
  // from_server separates an answer such as this one from a failure of the connection, where no
  // answer came.
  EXPECT_TRUE(e.error().from_server);
  EXPECT_NE(e.error().message.find("not an integer"), std::string::npos);
  // The same count as before the error shows that the client did not drop the connection.
  EXPECT_EQ(c->OpenConnections(), open);
  c->Do({"DEL", p + "list", p + "text", p + "n"});
}

TEST(RedisClient, ConnectFailuresNameTheAddressButNeverThePassword) {
  // An unusual text, so finding it in a message can only mean that the password was copied there.
  const std::string secret = "pw-that-must-not-show";
  const std::string closed = "127.0.0.1:" + std::to_string(redistest::ClosedPort());
  // The cases fail at different steps: opening the connection, logging in, starting TLS, and
  // checking the network and port. The expected text tells which step reported the failure.
  struct Case {
    Options options;
    std::string expect;
  };
  const Case cases[] = {
      {{.addr = closed, .password = secret}, closed},
      // The test Redis has no password: AUTH is refused.
      {{.addr = redistest::Addr(), .password = secret}, "AUTH"},
      {{.addr = redistest::Addr(), .username = "nobody", .password = secret}, "AUTH"},
      {{.addr = redistest::Addr(), .password = secret, .tls = true}, "TLS"},
      {{.network = "udp", .addr = redistest::Addr()}, "unknown network"},
      {{.addr = "127.0.0.1:notaport"}, "invalid port"},
  };
  for (const auto& k : cases) {
    auto c = Client::Connect(k.options);
    ASSERT_FALSE(c) << k.expect;
    EXPECT_NE(c.error().message.find(k.expect), std::string::npos) << c.error().message;
    EXPECT_EQ(c.error().message.find(secret), std::string::npos) << c.error().message;
  }
}

TEST(RedisClient, SelectsTheConfiguredDatabase) {
  auto db3 = redistest::Connect({.db = 3});
  auto db0 = redistest::Connect();
  ASSERT_TRUE(db3 && db0);
  const std::string key = redistest::Prefix("db") + "k";
  ASSERT_TRUE(db3->Do({"SET", key, "in three"}));
  // Db 0 is asked first while the key exists in db 3, so nil here means separate databases and not
  // a missing write.
  EXPECT_TRUE(db0->Do({"GET", key})->is_nil());
  EXPECT_EQ(db3->Do({"GET", key})->text, "in three");
  db3->Do({"DEL", key});
}

TEST(RedisClient, PoolNeverOpensMoreThanItsSize) {
  // Eight threads share two connections, so most callers find none free. They must wait rather
  // than fail, which the failure count of 0 confirms.
  auto c = redistest::Connect({.pool_size = 2});
  ASSERT_TRUE(c);
  const std::string key = redistest::Prefix("pool") + "n";
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  std::atomic<int> most_open{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        if (!c->Do({"INCR", key})) ++failures;
        int open = c->OpenConnections();
        int seen = most_open.load();
        // Raises the shared maximum without a lock. When another thread changes most_open first,
        // the exchange fails and loads the new value into seen; the loop ends once the stored
        // maximum is at least open.
        while (open > seen && !most_open.compare_exchange_weak(seen, open)) {
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_LE(most_open, 2);
  // 8 threads times 100 increments give 800: no command was lost and none was carried out twice.
  EXPECT_EQ(c->Do({"GET", key})->text, "800");
  c->Do({"DEL", key});
}

TEST(RedisClient, ABrokenConnectionIsReplaced) {
  // With a pool of one, each command uses the same connection while it lasts, so CLIENT ID tells
  // whether it was replaced. The killer is a client of its own and is not hit by the kill.
  auto victim = redistest::Connect({.pool_size = 1});
  auto killer = redistest::Connect();
  ASSERT_TRUE(victim && killer);
  // A failed ASSERT in here leaves only the lambda, not the test.
  auto kill_victim = [&] {
    auto id = victim->Do({"CLIENT", "ID"});
    ASSERT_TRUE(id);
    ASSERT_TRUE(killer->Do({"CLIENT", "KILL", "ID", std::to_string(id->integer)}));
  };

  // A connection the server closed while idle is found closed when it is
  // borrowed: the command goes out on a new one, without a retry.
  auto before = victim->Do({"CLIENT", "ID"});
  ASSERT_TRUE(before);
  kill_victim();
  auto after = victim->Do({"CLIENT", "ID"});
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_NE(after->integer, before->integer);
  // The closed connection no longer counts: the new one took its place in the pool of one.
  EXPECT_EQ(victim->OpenConnections(), 1);

  // Without retries a command whose connection breaks while it runs fails;
  // the next one gets a fresh connection.
  const std::string key = redistest::Prefix("broken") + "empty";
  // Nothing is ever pushed to this key, so the command stays blocked for up to 10 seconds. It runs
  // on another thread because the test has to kill its connection meanwhile.
  auto blocked = std::async(std::launch::async, [&] { return victim->DoBlocking({"BLPOP", key, "10"}, 10s); });
  // Still the right id: the blocked command borrows the pool's only connection, the one that
  // answered the last CLIENT ID.
  const std::string victim_id = std::to_string(after->integer);
  bool waiting = false;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !waiting && std::chrono::steady_clock::now() < deadline;) {
    auto list = killer->Do({"CLIENT", "LIST", "ID", victim_id});
    ASSERT_TRUE(list);
    // The kill must wait until the server is running the BLPOP. Earlier it would hit an idle
    // connection, which is the case tested above, where the client simply opens a new one.
    waiting = list->text.find("cmd=blpop") != std::string::npos;
    if (!waiting) std::this_thread::yield();
  }
  ASSERT_TRUE(waiting) << "the BLPOP never reached the server";
  ASSERT_TRUE(killer->Do({"CLIENT", "KILL", "ID", victim_id}));
  auto failed = blocked.get();
  ASSERT_FALSE(failed);
  // The connection broke before any reply came, so the error must not pass for an answer of the
  // server.
  EXPECT_FALSE(failed.error().from_server);
  EXPECT_TRUE(victim->Do({"PING"}));

  // With a retry the caller does not see the broken connection at all.
  auto retrying = redistest::Connect({.pool_size = 1, .max_retries = 1});
  ASSERT_TRUE(retrying);
  auto id = retrying->Do({"CLIENT", "ID"});
  ASSERT_TRUE(killer->Do({"CLIENT", "KILL", "ID", std::to_string(id->integer)}));
  EXPECT_TRUE(retrying->Do({"PING"}));
}

TEST(RedisClient, BlockingCommandsMayOutwaitTheReadTimeout) {
  // The read timeout of 200 ms is shorter than the 1 second BLPOP waits on an empty key, so Do
  // gives up before the server answers.
  auto c = redistest::Connect({.read_timeout = std::chrono::milliseconds(200)});
  ASSERT_TRUE(c);
  const std::string key = redistest::Prefix("block") + "empty";
  auto plain = c->Do({"BLPOP", key, "1"});
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().message.find("timeout"), std::string::npos) << plain.error().message;
  // The second argument tells the client how long the command itself may block, so that the read
  // can last longer than 200 ms. When BLPOP's second is over the server answers nil, which is a
  // normal reply and not an error.
  auto blocking = c->DoBlocking({"BLPOP", key, "1"}, std::chrono::seconds(1));
  ASSERT_TRUE(blocking) << blocking.error().message;
  EXPECT_TRUE(blocking->is_nil());
}
