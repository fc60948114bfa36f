// Queue over Redis streams (Redis 5 or later). Appending is XADD, capped by
// the producer's MAXLEN; each registered stream is read by a consumer group,
// and a message is acknowledged once its consumer succeeds. A message that
// fails, or whose consumer died, stays pending and is claimed again once it
// has been idle for the visibility timeout.
//
// Each value travels as its JSON text, so numbers, lists and objects come
// back as they went in; a field that is not JSON text (written by another
// producer) reads as a string.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/log/log.h"
#include "platform/queue/queue.h"
#include "platform/result/result.h"

namespace platform::redis {
class Client;
}

namespace platform::queue {

// Zero or empty values take the defaults.
struct RedisStreamsOptions {
  int64_t stream_max_length = 0;  // 0: streams are not capped
  bool approximate_max_length = false;
  std::string consumer_name;  // default: this machine's host name
  std::string group_name;     // default: "brandel"
  std::chrono::seconds visibility_timeout{60};
  std::chrono::seconds blocking_timeout{5};
  std::chrono::seconds reclaim_interval{1};
  int64_t buffer_size = 100;  // messages read ahead of the consumers
  int64_t concurrency = 10;   // messages handled at once, over all streams
  platform::log::Logger log;  // the queue's failures
};

class RedisStreamsQueue final : public Queue {
 public:
  // Fails when the server cannot be reached or has no streams.
  static Result<std::shared_ptr<RedisStreamsQueue>> Make(std::shared_ptr<redis::Client> client,
                                                         RedisStreamsOptions options);
  ~RedisStreamsQueue() override;

  std::string String() const override { return "redis"; }
  Result<void> Append(Message message) override;
  // Consumers start with Run (or at once when Run is under way).
  void Register(const std::string& stream, ConsumerFunc consumer) override;
  void Run() override;
  void Shutdown() override;

  const RedisStreamsOptions& options() const;

 private:
  struct State;
  explicit RedisStreamsQueue(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace platform::queue
