// The in-process queue: named streams in memory, each consumed by a task of
// its own, one message at a time, in the order of arrival.
//
// A stream holds at most `capacity` waiting messages (the one in its
// consumer's hands not counted). A sender that finds its stream full waits
// up to `full_wait` for a place and is then refused with an error: a message
// is either taken or refused, never dropped unseen.
//
// A consumer that fails gets the same message again after 1, 2 and 3
// seconds; after a fourth failure the message is given up with an error line.
// The stream's next message waits meanwhile, so order is kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/log/log.h"
#include "platform/queue/queue.h"
#include "platform/result/result.h"

namespace platform::queue {

struct MemoryQueueOptions {
  size_t capacity = 10000;  // 0: the default
  std::chrono::milliseconds full_wait{1000};
  platform::log::Logger log;  // the queue's failures
};

class MemoryQueue final : public Queue {
 public:
  explicit MemoryQueue(MemoryQueueOptions options = {});
  ~MemoryQueue() override;

  std::string String() const override { return "memory"; }
  Result<void> Append(Message message) override;
  // Starts the stream's consumer task (once per stream).
  void Register(const std::string& stream, ConsumerFunc consumer) override;
  void Run() override;
  void Shutdown() override;

  // Messages waiting in the stream, the one being handled not counted.
  size_t Waiting(const std::string& stream) const;
  // Waits until the stream's consumer has handled every message that
  // waits, or until `deadline`; whether it did (or the queue was shut down).
  bool Drain(const std::string& stream, std::chrono::steady_clock::time_point deadline);
  // Senders waiting for a place in the stream.
  size_t WaitingSenders(const std::string& stream) const;
  size_t Capacity() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::queue
