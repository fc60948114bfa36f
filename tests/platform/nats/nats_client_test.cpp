// Against the nats-server of scripts/services (BRANDEL_NATS_ADDR).
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/nats/nats.h"

namespace platform::nats {
namespace {

std::string Url() {
  const char* url = std::getenv("BRANDEL_NATS_ADDR");
  return url && *url ? url : "nats://127.0.0.1:14222";
}

TEST(NatsConnection, DeliversBodiesInOrderOnOneThread) {
  auto connection = Connection::Connect(Url());
  ASSERT_TRUE(connection) << "nats-server does not answer at " << Url() << ": " << connection.error().text;
  const std::string subject = "nats_client_test." + std::to_string(getpid());
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> bodies;
  std::vector<std::thread::id> threads;
  ASSERT_TRUE((*connection)->Subscribe(subject, [&](std::string_view body) {
    std::lock_guard guard(lock);
    bodies.emplace_back(body);
    threads.push_back(std::this_thread::get_id());
    arrived.notify_all();
  }));
  ASSERT_TRUE((*connection)->Flush());
  const std::string binary("\x08\x05\x00\x10", 4);
  for (const auto& body : {std::string("one"), binary, std::string()})
    ASSERT_TRUE((*connection)->Publish(subject, body));
  ASSERT_TRUE((*connection)->Flush());
  std::unique_lock guard(lock);
  ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(5), [&] { return bodies.size() == 3; }));
  EXPECT_EQ(bodies, (std::vector<std::string>{"one", binary, ""}));
  EXPECT_EQ(threads[0], threads[2]);
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(NatsConnection, NoServerIsAnErrorText) {
  auto connection = Connection::Connect("nats://127.0.0.1:1");
  ASSERT_FALSE(connection);
  EXPECT_FALSE(connection.error().text.empty());
}

}  // namespace
}  // namespace platform::nats
