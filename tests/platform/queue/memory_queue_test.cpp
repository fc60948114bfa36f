// The in-process queue: capacity, refusal of a sender that finds its stream
// full, retries after 1, 2 and 3 seconds, order, and the "__host" value.
#include "platform/queue/memory_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "wait.h"

using namespace std::chrono_literals;
using platform::queue::MemoryQueue;
using platform::queue::Message;

namespace {

// The number sits under "n" as a JSON integer, the key that Recorder::take and the retry test read
// back with at("n"), so the order of deliveries can be compared as plain ints.
Message numbered(const std::string& stream, int n) {
  Message m;
  m.stream = stream;
  m.values["n"] = n;
  return m;
}

// What a consumer saw, and a gate that holds it inside its first call.
struct Recorder {
  // Guards calls, gate_open and inside. The one cv serves three different waits (gate open,
  // consumer inside, enough calls), so every change that can end a wait uses notify_all.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, std::chrono::steady_clock::time_point>> calls;
  bool gate_open = true;
  // Set by the first call and never reset, so wait_inside only proves that some call has begun,
  // not that one is running now.
  bool inside = false;

  // Records the call before waiting at the gate, so a message held there already counts in
  // wait_calls and numbers. The wait gives up mu, which lets the test read the recorder while the
  // consumer is held.
  platform::Result<void> take(const Message& m) {
    std::unique_lock lock(mu);
    calls.emplace_back(static_cast<int>(m.values.at("n").as_int64()), std::chrono::steady_clock::now());
    inside = true;
    cv.notify_all();
    cv.wait(lock, [&] { return gate_open; });
    return {};
  }
  // No notify here: nothing waits for the gate to close. It has to be closed before the first
  // Append, or message 0 could pass through.
  void close_gate() {
    std::lock_guard lock(mu);
    gate_open = false;
  }
  void open_gate() {
    std::lock_guard lock(mu);
    gate_open = true;
    cv.notify_all();
  }
  void wait_inside() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return inside; });
  }
  // Accepts n or more calls, so a surplus call does not show here; the tests compare the exact
  // list or size afterwards.
  bool wait_calls(size_t n, std::chrono::seconds limit) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return calls.size() >= n; });
  }
  std::vector<int> numbers() {
    std::lock_guard lock(mu);
    std::vector<int> out;
    for (auto& c : calls) out.push_back(c.first);
    return out;
  }
};

// Message 0 is held by the consumer and 1 to 10000 fill the stream, so 10001 messages are accepted
// in all and the one numbered 10001 is refused.
TEST(MemoryQueue, AStreamHoldsTenThousandWaitingMessagesAndRefusesTheNext) {
  MemoryQueue queue;  // the log streams' configuration
  ASSERT_EQ(queue.Capacity(), 10000u);
  Recorder rec;
  rec.close_gate();
  queue.Register("s", [&](const Message& m) { return rec.take(m); });

  ASSERT_TRUE(queue.Append(numbered("s", 0)));
  // Without this wait message 0 might still count as waiting, and the stream would then be full
  // one message early, at number 10000.
  rec.wait_inside();  // message 0 is in the consumer's hands, not waiting
  for (int i = 1; i <= 10000; ++i) ASSERT_TRUE(queue.Append(numbered("s", i))) << i;
  EXPECT_EQ(queue.Waiting("s"), 10000u);

  // The gate is still closed, so no place can free while this Append runs and the refusal does not
  // depend on timing.
  auto refused = queue.Append(numbered("s", 10001));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "queue stream s is full (10000 waiting messages)");
  // Other streams are not affected.
  EXPECT_TRUE(queue.Append(numbered("other", 1)));

  rec.open_gate();
  ASSERT_TRUE(rec.wait_calls(10001, 30s));
  auto seen = rec.numbers();
  ASSERT_EQ(seen.size(), 10001u);
  for (int i = 0; i <= 10000; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
  queue.Shutdown();
  // Counted afresh after Shutdown, because the snapshot in seen would miss a delivery that came
  // after it was taken.
  EXPECT_EQ(rec.numbers().size(), 10001u);  // the refused one never arrived
}

TEST(MemoryQueue, ASenderWaitsForAPlaceThatFreesInTime) {
  // With message 0 in the consumer's hands, 1 and 2 take both places and 3 has to wait. The 5
  // seconds leave ample time for the gate to open.
  MemoryQueue queue({.capacity = 2, .full_wait = 5s});
  Recorder rec;
  rec.close_gate();
  queue.Register("s", [&](const Message& m) { return rec.take(m); });
  ASSERT_TRUE(queue.Append(numbered("s", 0)));
  rec.wait_inside();
  ASSERT_TRUE(queue.Append(numbered("s", 1)));
  ASSERT_TRUE(queue.Append(numbered("s", 2)));

  // Written by the sender thread and read only after join, so it needs no lock.
  platform::Result<void> late;
  std::thread sender([&] { late = queue.Append(numbered("s", 3)); });
  // Opening the gate before the sender is really waiting could free a place first, and the test
  // would pass without any sender having waited.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return queue.WaitingSenders("s") == 1; }));
  rec.open_gate();
  sender.join();
  EXPECT_TRUE(late);
  ASSERT_TRUE(rec.wait_calls(4, 10s));
  // The sender that had to wait comes last: its message is queued behind the ones that already had
  // a place.
  EXPECT_EQ(rec.numbers(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(MemoryQueue, AFailingMessageIsHandedOverThreeMoreTimesAfterOneTwoAndThreeSeconds) {
  MemoryQueue queue;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, std::chrono::steady_clock::time_point>> calls;
  queue.Register("s", [&](const Message& m) -> platform::Result<void> {
    std::lock_guard lock(mu);
    int n = static_cast<int>(m.values.at("n").as_int64());
    calls.emplace_back(n, std::chrono::steady_clock::now());
    cv.notify_all();
    if (n == 1) return std::unexpected("db not exist");
    return {};
  });
  ASSERT_TRUE(queue.Append(numbered("s", 1)));
  ASSERT_TRUE(queue.Append(numbered("s", 2)));

  std::unique_lock lock(mu);
  // The retries alone take 1 + 2 + 3 = 6 seconds, so the limit of 20 leaves room for a slow
  // machine. The wait gives up mu, which the consumer needs to record its calls.
  ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return calls.size() >= 5; }));
  // Four tries of message 1, then message 2: the stream's order holds.
  std::vector<int> order;
  for (auto& c : calls) order.push_back(c.first);
  EXPECT_EQ(order, (std::vector<int>{1, 1, 1, 1, 2}));
  const std::chrono::seconds gaps[] = {1s, 2s, 3s};
  // Gap i lies between calls i and i + 1, so the four tries fall at about 0, 1, 3 and 6 seconds.
  // Only the lower bound is checked, since a loaded machine may deliver later but must not deliver
  // earlier.
  for (size_t i = 0; i < 3; ++i) EXPECT_GE(calls[i + 1].second - calls[i].second, gaps[i]) << "retry " << i + 1;
  // And no fifth try.
  lock.unlock();
  // The lock is released for the sleep because the consumer takes mu before recording a call; held
  // here, it would keep a fifth try out of calls.
  std::this_thread::sleep_for(500ms);  // time for a fifth try that must not come
  lock.lock();
  EXPECT_EQ(calls.size(), 5u);
}

TEST(MemoryQueue, AConsumerThatThrowsIsRetriedLikeOneThatFails) {
  MemoryQueue queue;
  std::atomic<int> calls{0};
  std::atomic<bool> done{false};
  queue.Register("s", [&](const Message&) -> platform::Result<void> {
    // Only the first call throws, before done is set, so done can become true only through a
    // second delivery. The 5-second wait below covers the 1-second delay before the first retry.
    if (++calls == 1) throw std::runtime_error("boom");
    done = true;
    return {};
  });
  ASSERT_TRUE(queue.Append(numbered("s", 1)));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return done.load(); }, 5s));
  EXPECT_EQ(calls, 2);
}

TEST(MemoryQueue, MessagesWaitForAConsumerRegisteredLater) {
  MemoryQueue queue;
  // Append to a stream nobody has registered must succeed and keep the message; Waiting shows it
  // is held rather than dropped.
  ASSERT_TRUE(queue.Append(numbered("later", 7)));
  EXPECT_EQ(queue.Waiting("later"), 1u);
  Recorder rec;
  queue.Register("later", [&](const Message& m) { return rec.take(m); });
  ASSERT_TRUE(rec.wait_calls(1, 5s));
  EXPECT_EQ(rec.numbers(), std::vector<int>{7});
}

TEST(MemoryQueue, SendersOfAHostAddTheirHost) {
  auto queue = std::make_shared<MemoryQueue>();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<boost::json::object> seen;
  queue->Register("login_log_queue", [&](const Message& m) -> platform::Result<void> {
    std::lock_guard lock(mu);
    seen.push_back(m.values);
    cv.notify_all();
    return {};
  });
  Message m;
  m.stream = "login_log_queue";
  // The message brings its own "__host", which tells replacing the value apart from merely filling
  // in a missing one: the first delivery must carry the wrapper's host instead of "forged".
  m.values = {{"username", "admin"}, {"__host", "forged"}};
  ASSERT_TRUE(platform::queue::WithHost(queue, "console.example:8000")->Append(m));
  ASSERT_TRUE(platform::queue::WithHost(queue, "")->Append(m));

  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0], (boost::json::object{{"username", "admin"}, {"__host", "console.example:8000"}}));
  EXPECT_EQ(seen[1].at("__host"), "");
}

TEST(MemoryQueue, AfterShutdownRunReturnsAndAppendsFail) {
  MemoryQueue queue;
  // Run may start before or after Shutdown is called, as nothing orders the two threads. It has to
  // return either way, or join hangs.
  std::thread runner([&] { queue.Run(); });
  queue.Shutdown();
  runner.join();
  auto r = queue.Append(numbered("s", 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "queue is shut down");
}

TEST(MemoryQueue, ASenderWaitingOnAFullStreamIsReleasedByShutdown) {
  // The 30-second full_wait is far longer than the test should take, and the error text checked at
  // the end tells a release by shutdown from a wait that ran out, which would report a full
  // stream.
  MemoryQueue queue({.capacity = 1, .full_wait = 30s});
  ASSERT_TRUE(queue.Append(numbered("s", 1)));  // no consumer: it stays
  platform::Result<void> r;
  std::thread sender([&] { r = queue.Append(numbered("s", 2)); });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return queue.WaitingSenders("s") == 1; }));
  queue.Shutdown();
  sender.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "queue is shut down");
}

}  // namespace
