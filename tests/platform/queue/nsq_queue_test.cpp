// The NSQ adapter against a stand-in nsqd of the test's own (NSQ itself is
// not available here): the protocol steps the adapter takes and how it
// answers deliveries.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "fake_nsqd.h"
#include "platform/queue/nsq.h"

using namespace std::chrono_literals;
using platform::queue::Message;
using platform::queue::NsqOptions;
using platform::queue::NsqQueue;

namespace {

// Replaces any addresses in o with the fake server's. It uses EXPECT because gtest's ASSERT macros
// need a function returning void; on failure it returns null, so each caller checks the result
// before using it.
std::shared_ptr<NsqQueue> make(fakensq::FakeNsqd& nsqd, NsqOptions o = {}) {
  o.addresses = {nsqd.Addr()};
  auto q = NsqQueue::Make(o);
  EXPECT_TRUE(q) << (q ? "" : q.error().text);
  return q ? *q : nullptr;
}

Message message(const std::string& stream, boost::json::object values) {
  Message m;
  m.stream = stream;
  m.values = std::move(values);
  return m;
}

// rfind with position 0 can match only at the start, so this is a "starts with" test. A prefix
// also counts longer commands: "RDY 4" would match "RDY 40" as well.
size_t count_prefix(const std::vector<std::string>& commands, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

TEST(NsqQueue, ConnectsWithMagicAndIdentifyThenPublishesTheValues) {
  fakensq::FakeNsqd nsqd;
  // Given in seconds but sent in milliseconds, as IDENTIFY expects: 15s must arrive as 15000.
  auto q = make(nsqd, {.heartbeat_interval = 15s});
  ASSERT_TRUE(q);
  EXPECT_TRUE(nsqd.MagicSeen());
  // Exactly one IDENTIFY before any Append or Register: Make itself connects, and does so once.
  ASSERT_EQ(nsqd.Identifies().size(), 1u);
  auto identify = boost::json::parse(nsqd.Identifies()[0]).as_object();
  EXPECT_EQ(identify.at("heartbeat_interval"), 15000);
  EXPECT_EQ(identify.at("feature_negotiation"), false);

  ASSERT_TRUE(q->Append(message("orders", {{"id", 7}, {"name", "x y"}})));
  // There is no wait between Append and this check, so Append must not return before the server
  // has taken the message.
  ASSERT_EQ(nsqd.Published().size(), 1u);
  EXPECT_EQ(nsqd.Published()[0].first, "orders");
  // Compared as parsed JSON, so the order of keys and the spacing in the body do not matter.
  EXPECT_EQ(boost::json::parse(nsqd.Published()[0].second), (boost::json::object{{"id", 7}, {"name", "x y"}}));
}

TEST(NsqQueue, ConsumersSubscribeAnswerHeartbeatsAndFinishWhatTheyHandled) {
  fakensq::FakeNsqd nsqd;
  auto q = make(nsqd, {.channel_prefix = "console-", .max_in_flight = 4});
  ASSERT_TRUE(q);
  std::mutex mu;
  std::vector<Message> seen;
  q->Register("orders", [&](const Message& m) -> std::expected<void, std::string> {
    std::lock_guard lock(mu);
    seen.push_back(m);
    return {};
  });
  // In the protocol RDY follows SUB, so once it is seen the consumer is subscribed and able to
  // receive.
  ASSERT_TRUE(nsqd.WaitFor("RDY", 1, 5s));
  ASSERT_TRUE(q->Append(message("orders", {{"n", 1}})));
  ASSERT_TRUE(q->Append(message("orders", {{"n", 2}})));
  // The trailing space keeps the prefix to whole FIN commands. Waiting for both of them before
  // taking the snapshot means the counts below see a finished exchange.
  ASSERT_TRUE(nsqd.WaitFor("FIN ", 2, 5s));

  auto commands = nsqd.Commands();
  // The channel is the prefix followed by the stream name: "console-" and "orders" give
  // "console-orders".
  EXPECT_EQ(count_prefix(commands, "SUB orders console-orders"), 1u);
  EXPECT_EQ(count_prefix(commands, "RDY 4"), 1u);
  EXPECT_GE(count_prefix(commands, "NOP"), 1u);  // the heartbeat after SUB was answered
  // The handler fills seen under mu on another thread, so the test takes the same lock to read it.
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].stream, "orders");
  EXPECT_EQ(seen[0].id.size(), 16u);
  EXPECT_EQ(seen[0].values, (boost::json::object{{"n", 1}}));
  // The id given to the handler must be the one the server knows, since FIN names the message by
  // it; exactly one FIN may be sent for it.
  EXPECT_EQ(count_prefix(commands, "FIN " + seen[0].id), 1u);
}

TEST(NsqQueue, FailuresAreRequeuedWithGrowingDelaysAndGivenUpAfterTheLastAttempt) {
  fakensq::FakeNsqd nsqd;
  auto q = make(nsqd, {.max_attempts = 3, .requeue_delay = 500ms});
  ASSERT_TRUE(q);
  std::atomic<int> calls{0};
  q->Register("jobs", [&](const Message&) -> std::expected<void, std::string> {
    ++calls;
    return std::unexpected("not now");
  });
  ASSERT_TRUE(nsqd.WaitFor("RDY", 1, 5s));
  ASSERT_TRUE(q->Append(message("jobs", {{"n", 1}})));
  // The single FIN comes only after the last attempt, so by then both REQ answers are already in
  // the command list.
  ASSERT_TRUE(nsqd.WaitFor("FIN ", 1, 5s));
  auto commands = nsqd.Commands();
  // Each answer is cut down to what can be predicted, leaving out the id. "REQ " is 4 characters,
  // the id 16 and the next space 1, so substr(21) of "REQ <id> 500" is "500".
  std::vector<std::string> answers;
  for (const auto& c : commands)
    if (c.rfind("REQ ", 0) == 0)
      answers.push_back("REQ " + c.substr(21));
    else if (c.rfind("FIN ", 0) == 0)
      answers.push_back("FIN");
  // REQ <id> <ms>: 500 after the first delivery, 1000 after the second; the
  // third failure uses up the attempts and the message is finished.
  EXPECT_EQ(answers, (std::vector<std::string>{"REQ 500", "REQ 1000", "FIN"}));
  EXPECT_EQ(calls, 3);
}

TEST(NsqQueue, ARefusedPublishIsAnErrorAndTheNextOneReconnects) {
  fakensq::FakeNsqd nsqd;
  // Has to be set before the Append below; the server then answers that PUB with an error frame
  // instead of accepting it.
  nsqd.RejectTopic("forbidden");
  auto q = make(nsqd);
  ASSERT_TRUE(q);
  auto r = q->Append(message("forbidden", {{"n", 1}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("E_PUB_FAILED"), std::string::npos) << r.error().text;
  EXPECT_TRUE(q->Append(message("allowed", {{"n", 2}})));
  // Only the message for "allowed" is there: the refused one was neither recorded nor sent again
  // on the later connection.
  EXPECT_EQ(nsqd.Published().size(), 1u);
}

TEST(NsqQueue, InvalidNamesNeverReachTheServer) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Covers both sides of each limit: 64 characters pass and 65 fail, and "#ephemeral" is accepted
  // as a suffix but not alone. A newline ends a command in the protocol, so "line\nPUB x" would
  // otherwise reach the server as two commands.
  const Case cases[] = {
      {"orders", true},      {"a.b_c-d", true},    {"t#ephemeral", true},  {std::string(64, 'x'), true},
      {"", false},           {"has space", false}, {"line\nPUB x", false}, {std::string(65, 'x'), false},
      {"#ephemeral", false}, {"a#b", false},
  };
  for (const auto& k : cases) EXPECT_EQ(platform::queue::IsValidNsqName(k.name), k.valid) << k.name;

  fakensq::FakeNsqd nsqd;
  auto q = make(nsqd);
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->Append(message("line\nPUB x", {{"n", 1}})));
  // Append has to check the name before writing anything; an error answered by the server would
  // leave a PUB in this list.
  EXPECT_EQ(count_prefix(nsqd.Commands(), "PUB"), 0u);
}

TEST(NsqQueue, AnUnreachableNsqdFailsAtOnce) {
  int port;
  {
    // Started only to obtain a port number. It is destroyed at the end of the block, so nothing of
    // the test's listens there when Make tries to connect.
    fakensq::FakeNsqd gone;
    port = std::stoi(gone.Addr().substr(gone.Addr().rfind(':') + 1));
  }
  auto q = NsqQueue::Make({.addresses = {"127.0.0.1:" + std::to_string(port)}});
  ASSERT_FALSE(q);
  EXPECT_NE(q.error().text.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << q.error().text;
  // An empty address list is refused as well, instead of giving a queue that has nowhere to
  // publish.
  EXPECT_FALSE(NsqQueue::Make({}));
}

TEST(NsqQueue, ShutdownClosesConsumersAndEndsRun) {
  fakensq::FakeNsqd nsqd;
  auto q = make(nsqd);
  ASSERT_TRUE(q);
  q->Register("orders", [](const Message&) -> std::expected<void, std::string> { return {}; });
  // Shutdown must find a subscribed connection, otherwise there would be nothing to send CLS on
  // and the check below would fail.
  ASSERT_TRUE(nsqd.WaitFor("RDY", 1, 5s));
  std::thread runner([&] { q->Run(); });
  q->Shutdown();
  runner.join();
  EXPECT_TRUE(nsqd.WaitFor("CLS", 1, 5s));
  EXPECT_FALSE(q->Append(message("orders", {{"n", 1}})));
}

}  // namespace
