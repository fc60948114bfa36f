// The Redis-streams queue against the test Redis: values round trip, a
// handled message is acknowledged, a failed or abandoned one is claimed
// again after the visibility timeout, and the producer caps the stream.
#include "platform/queue/redis_streams.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/redis/redis.h"
#include "redis_env.h"
#include "wait.h"

using namespace std::chrono_literals;
using platform::queue::Message;
using platform::queue::RedisStreamsOptions;
using platform::queue::RedisStreamsQueue;

namespace {

// Each test works on a stream and group named after its own prefix. The queue and its Run thread
// are kept as members so that TearDown can stop them even when a test ends early at a failed
// ASSERT.
class RedisStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    client = redistest::Connect();
    ASSERT_TRUE(client);
    prefix = redistest::Prefix("stream");
    stream = prefix + "events";
    group = prefix + "group";
  }
  // Runs even when SetUp fails, hence the null checks. The order matters: Run returns only after
  // Shutdown, a thread still joinable when destroyed ends the program, and deleting the stream
  // removes its group, so that waits until the reader has stopped.
  void TearDown() override {
    if (queue) queue->Shutdown();
    if (runner.joinable()) runner.join();
    if (client) client->Do({"DEL", stream});
  }

  // Always replaces group_name, because pending() asks about that group. A caller may choose the
  // consumer name; an empty one becomes "test-consumer".
  std::shared_ptr<RedisStreamsQueue> make(RedisStreamsOptions o = {}) {
    o.group_name = group;
    if (o.consumer_name.empty()) o.consumer_name = "test-consumer";
    auto q = RedisStreamsQueue::Make(client, o);
    EXPECT_TRUE(q) << (q ? "" : q.error().text);
    return q ? *q : nullptr;
  }
  void run() {
    // The thread holds its own shared pointer, so the queue stays alive until Run has returned.
    runner = std::thread([q = queue] { q->Run(); });
  }

  // XINFO fails while the stream does not exist yet; -1 lets a test poll from the start without
  // taking that for an answer.
  long long groups() {
    auto r = client->Do({"XINFO", "GROUPS", stream});
    return r ? static_cast<long long>(r->elements.size()) : -1;
  }

  // The short form of XPENDING returns a summary whose first element is the number of
  // unacknowledged entries. An error gives -1 rather than 0, so a missing group never looks like
  // one with everything acknowledged.
  long long pending() {
    auto r = client->Do({"XPENDING", stream, group});
    return r && !r->elements.empty() ? r->elements[0].integer : -1;
  }

  // Records deliveries; fails the first `failures` of them.
  struct Consumer {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Message> seen;
    int failures = 0;
    std::expected<void, std::string> operator()(const Message& m) {
      std::lock_guard lock(mu);
      seen.push_back(m);
      cv.notify_all();
      // The size already includes this delivery. With failures = 1 the first call compares 1 <= 1
      // and fails, the second 2 <= 1 and succeeds.
      if (static_cast<int>(seen.size()) <= failures) return std::unexpected("not yet");
      return {};
    }
    bool wait(size_t n, std::chrono::seconds limit) {
      std::unique_lock lock(mu);
      return cv.wait_for(lock, limit, [&] { return seen.size() >= n; });
    }
  };

  // Waits until the group has nothing pending (acknowledgements are sent
  // just after the consumer returns).
  bool wait_acknowledged(std::chrono::seconds limit) {
    return testsupport::WaitUntil([&] { return pending() == 0; }, limit, 50ms);
  }

  std::shared_ptr<platform::redis::Client> client;
  std::shared_ptr<RedisStreamsQueue> queue;
  std::thread runner;
  std::string prefix, stream, group;
};

TEST_F(RedisStreams, ValuesRoundTripAndHandledMessagesAreAcknowledged) {
  queue = make();
  ASSERT_TRUE(queue);
  Consumer consumer;
  // Consumer holds a mutex and cannot be copied, so the queue gets a reference; the deliveries are
  // then recorded in the object the test looks at.
  queue->Register(stream, std::ref(consumer));
  // Appended before the consumers run: still delivered.
  Message m;
  m.stream = stream;
  // Quotes, a line end, a number and a nested array of mixed types: each must come back with its
  // JSON type, not just as similar text.
  m.values = {{"text", "a \"quoted\" line\n"}, {"n", 42}, {"list", boost::json::array{1, "two"}}, {"__host", ""}};
  ASSERT_TRUE(queue->Append(m));
  run();
  ASSERT_TRUE(consumer.wait(1, 10s));
  {
    std::lock_guard lock(consumer.mu);
    EXPECT_EQ(consumer.seen[0].values, m.values);
    EXPECT_EQ(consumer.seen[0].stream, stream);
    EXPECT_FALSE(consumer.seen[0].id.empty());
  }
  EXPECT_TRUE(wait_acknowledged(5s));
}

TEST_F(RedisStreams, AFailedMessageIsClaimedAgainAfterTheVisibilityTimeout) {
  // Short times bring the second delivery within the 15-second wait below.
  queue = make({.visibility_timeout = 1s, .blocking_timeout = 1s, .reclaim_interval = 1s});
  ASSERT_TRUE(queue);
  Consumer consumer;
  consumer.failures = 1;
  queue->Register(stream, std::ref(consumer));
  run();
  Message m;
  m.stream = stream;
  m.values = {{"n", 1}};
  ASSERT_TRUE(queue->Append(m));
  ASSERT_TRUE(consumer.wait(2, 15s));
  {
    std::lock_guard lock(consumer.mu);
    // Equal ids show that the same stream entry was claimed again, not that a copy was added under
    // a new id.
    EXPECT_EQ(consumer.seen[0].id, consumer.seen[1].id);
  }
  EXPECT_TRUE(wait_acknowledged(5s));
}

TEST_F(RedisStreams, AMessageLeftByADeadConsumerIsTakenOver) {
  // Another process read the message in the same group and died before
  // acknowledging it.
  ASSERT_TRUE(client->Do({"XGROUP", "CREATE", stream, group, "0", "MKSTREAM"}));
  // The inner quotes belong to the stored value, which makes it a JSON string; the consumer must
  // therefore see rebuild without them.
  ASSERT_TRUE(client->Do({"XADD", stream, "*", "job", "\"rebuild\""}));
  // Reading with ">" assigns the entry to dead-consumer and leaves it pending, as no XACK follows.
  // Later ">" reads skip it because the group has already delivered it, so the queue can get it
  // only by claiming.
  auto read = client->Do({"XREADGROUP", "GROUP", group, "dead-consumer", "COUNT", "1", "STREAMS", stream, ">"});
  ASSERT_TRUE(read && !read->is_nil());
  ASSERT_EQ(pending(), 1);

  queue = make({.visibility_timeout = 1s, .reclaim_interval = 1s});
  ASSERT_TRUE(queue);
  Consumer consumer;
  queue->Register(stream, std::ref(consumer));
  run();
  ASSERT_TRUE(consumer.wait(1, 15s));
  {
    std::lock_guard lock(consumer.mu);
    EXPECT_EQ(consumer.seen[0].values, (boost::json::object{{"job", "rebuild"}}));
  }
  EXPECT_TRUE(wait_acknowledged(5s));
}

TEST_F(RedisStreams, FieldsOfOtherProducersThatAreNotJsonReadAsText) {
  // Added before the group exists, so the queue must also read entries older than its group. "just
  // words" does not parse as JSON and stays text, while "12" does parse and becomes a number.
  ASSERT_TRUE(client->Do({"XADD", stream, "*", "plain", "just words", "num", "12"}));
  queue = make();
  ASSERT_TRUE(queue);
  Consumer consumer;
  queue->Register(stream, std::ref(consumer));
  run();
  ASSERT_TRUE(consumer.wait(1, 10s));
  std::lock_guard lock(consumer.mu);
  EXPECT_EQ(consumer.seen[0].values, (boost::json::object{{"plain", "just words"}, {"num", 12}}));
}

TEST_F(RedisStreams, TheProducerCapsTheStream) {
  queue = make({.stream_max_length = 5});
  ASSERT_TRUE(queue);
  for (int i = 0; i < 20; ++i) {
    Message m;
    m.stream = stream;
    m.values = {{"n", i}};
    ASSERT_TRUE(queue->Append(m));
  }
  // Exactly 5, so the trimming cannot be the approximate kind, which may leave extra entries. Of
  // the numbers 0 to 19, the last five remain.
  EXPECT_EQ(client->Do({"XLEN", stream})->integer, 5);
  auto last = client->Do({"XREVRANGE", stream, "+", "-", "COUNT", "1"});
  // A range reply nests as entries, then id and fields, then name and value. The path 0, 1, 1 is
  // thus the value of the newest entry's first field, holding 19 as JSON text.
  EXPECT_EQ(last->elements[0].elements[1].elements[1].text, "19");

  // A message without values is refused; XADD needs at least one field and value.
  Message empty;
  empty.stream = stream;
  EXPECT_FALSE(queue->Append(empty));
}

TEST_F(RedisStreams, ShutdownEndsRunAndRefusesAppends) {
  queue = make({.blocking_timeout = 1s});
  ASSERT_TRUE(queue);
  Consumer consumer;
  queue->Register(stream, std::ref(consumer));
  run();
  // Shut down once the reader is under way: it makes the group before its
  // first blocking read.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return groups() == 1; }, 10s, 20ms));
  queue->Shutdown();
  // Joining here makes the test hang if Run does not end. TearDown calls Shutdown a second time,
  // so a repeated call has to be harmless.
  runner.join();
  Message m;
  m.stream = stream;
  m.values = {{"n", 1}};
  EXPECT_FALSE(queue->Append(m));
}

}  // namespace
