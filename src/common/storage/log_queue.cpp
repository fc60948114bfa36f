/*
 * Gives each runtime one in-process queue for its log streams: senders reach it through views
 * bound to a host, StartLogQueue attaches the consumers and runs it, and DrainLogStream waits on
 * it at shutdown.
 */
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/global/runtime.h"
#include "common/storage/storage.h"
#include "platform/queue/memory_queue.h"

namespace common::storage {

namespace {
constexpr size_t kLogStreamCapacity = 10000;

std::shared_ptr<platform::queue::Queue> log_queue(global::Runtime& runtime) {
  return runtime.MemoryQueue([&runtime] {
    platform::queue::MemoryQueueOptions o;
    o.capacity = kLogStreamCapacity;
    o.log = runtime.Log();
    return std::make_shared<platform::queue::MemoryQueue>(o);
  });
}
}  // namespace

std::shared_ptr<platform::queue::Queue> LogQueue(global::Runtime& runtime, const std::string& host) {
  return platform::queue::WithHost(log_queue(runtime), host);
}

void DrainLogStream(global::Runtime& runtime, std::string_view stream, std::chrono::steady_clock::time_point deadline) {
  // Drain is called through the concrete type; with no queue registered, or one of another kind,
  // the cast gives null and the call returns at once.
  if (auto queue = std::dynamic_pointer_cast<platform::queue::MemoryQueue>(runtime.GetMemoryQueue()))
    (void)queue->Drain(std::string(stream), deadline);
}

void StartLogQueue(global::Runtime& runtime, LogConsumers consumers) {
  auto queue = LogQueue(runtime, "");
  const std::pair<std::string_view, platform::queue::ConsumerFunc*> streams[] = {
      {kLoginLogQueue, &consumers.login_log},
      {kOperateLogQueue, &consumers.operate_log},
      {kApiCheckQueue, &consumers.api_check},
  };
  for (const auto& [stream, consumer] : streams)
    if (*consumer) queue->Register(std::string(stream), std::move(*consumer));
  // The thread holds its own shared pointer, so the queue outlives this function although nothing
  // joins the thread.
  std::thread([queue] { queue->Run(); }).detach();
}

}  // namespace common::storage
