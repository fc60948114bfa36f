#include "common/global/runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/cron/scheduler.h"
#include "platform/queue/queue.h"

namespace cg = common::global;

namespace {

// A queue adapter that, like the real ones, joins a consumer task when it is
// let go, and whose consumer looks up the registry while it winds down.
class JoiningQueue final : public platform::queue::Queue {
 public:
  JoiningQueue(const cg::Runtime& runtime, bool* saw_replacement) : runtime_(runtime), saw_(saw_replacement) {}
  ~JoiningQueue() override {
    std::thread consumer([this] { *saw_ = runtime_.GetQueueAdapter().get() != this; });
    consumer.join();
  }
  std::string String() const override { return "memory"; }
  platform::Result<void> Append(platform::queue::Message) override { return {}; }
  void Register(const std::string&, platform::queue::ConsumerFunc) override {}
  void Run() override {}
  void Shutdown() override {}

 private:
  const cg::Runtime& runtime_;
  bool* saw_;
};

TEST(Runtime, AReplacedAdapterIsLetGoOutsideTheRegistryLock) {
  cg::Runtime runtime;
  bool saw_replacement = false;
  runtime.SetQueueAdapter(std::make_shared<JoiningQueue>(runtime, &saw_replacement));
  // The registry holds the only reference: replacing it ends the old queue,
  // whose consumer must still be able to reach the registry.
  auto next = std::make_shared<JoiningQueue>(runtime, &saw_replacement);
  runtime.SetQueueAdapter(next);
  EXPECT_TRUE(saw_replacement);
  EXPECT_EQ(runtime.GetQueueAdapter(), next);
  next.reset();
  runtime.SetQueueAdapter(nullptr);
  EXPECT_EQ(runtime.GetQueueAdapter(), nullptr);
}

TEST(Runtime, SchedulersByHostFollowTheStarRule) {
  cg::Runtime runtime;
  auto own = std::make_shared<platform::cron::Scheduler>();
  auto star = std::make_shared<platform::cron::Scheduler>();
  runtime.SetCrontab("a.example:8000", own);
  EXPECT_EQ(runtime.GetCrontabKey("a.example:8000"), own);
  EXPECT_EQ(runtime.GetCrontabKey("b.example:8000"), nullptr);
  runtime.SetCrontab("*", star);
  EXPECT_EQ(runtime.GetCrontabKey("a.example:8000"), star);
  EXPECT_EQ(runtime.GetCrontabKey("b.example:8000"), star);
  EXPECT_EQ(runtime.GetCrontab().size(), 2u);
}

}  // namespace
