#include <mutex>
#include <thread>

#include "common/global/runtime.h"
#include "common/storage/storage.h"
#include "platform/log/log.h"
#include "platform/queue/memory_queue.h"

namespace common::storage {

namespace {
constexpr size_t kLogStreamCapacity = 10000;

std::shared_ptr<platform::queue::Queue> log_queue() {
  static std::mutex mu;
  std::lock_guard lock(mu);
  auto& runtime = global::Runtime::Instance();
  if (auto q = runtime.GetMemoryQueue()) return q;
  platform::queue::MemoryQueueOptions o;
  o.capacity = kLogStreamCapacity;
  auto q = std::make_shared<platform::queue::MemoryQueue>(o);
  runtime.SetMemoryQueue(q);
  return q;
}

platform::queue::ConsumerFunc stand_in(std::string_view stream) {
  return [stream = std::string(stream)](const platform::queue::Message&) -> std::expected<void, std::string> {
    platform::log::Default().Warn("queue stream " + stream + ": no consumer installed; message not stored");
    return {};
  };
}
}  // namespace

std::shared_ptr<platform::queue::Queue> LogQueue(const std::string& host) {
  return platform::queue::WithHost(log_queue(), host);
}

void StartLogQueue(LogConsumers consumers) {
  auto queue = LogQueue("");
  queue->Register(std::string(kLoginLogQueue), consumers.login_log ? consumers.login_log : stand_in(kLoginLogQueue));
  queue->Register(std::string(kOperateLogQueue),
                  consumers.operate_log ? consumers.operate_log : stand_in(kOperateLogQueue));
  queue->Register(std::string(kApiCheckQueue), consumers.api_check ? consumers.api_check : stand_in(kApiCheckQueue));
  std::thread([queue] { queue->Run(); }).detach();
}

}  // namespace common::storage
