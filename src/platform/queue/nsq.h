// Queue over NSQ, speaking the nsqd TCP protocol ("  V2"): IDENTIFY, PUB to
// publish, SUB and RDY to consume, FIN when a consumer succeeds, REQ with a
// growing delay when it fails, NOP in answer to heartbeats. A stream is an
// NSQ topic; its consumers read the channel `channel_prefix` + stream from
// every nsqd address. A message body is the JSON object of its values.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/queue/queue.h"
#include "platform/result/result.h"

namespace platform::queue {

// Zero values take the defaults.
struct NsqOptions {
  std::vector<std::string> addresses;  // nsqd TCP addresses, host:port; the first one takes appends
  std::string channel_prefix;
  std::chrono::milliseconds dial_timeout{1000};
  std::chrono::milliseconds read_timeout{60000};  // longer than the heartbeat interval
  std::chrono::milliseconds write_timeout{1000};
  std::chrono::milliseconds heartbeat_interval{30000};
  int64_t max_in_flight = 1;
  int64_t max_attempts = 5;                       // deliveries before a failing message is given up
  std::chrono::milliseconds requeue_delay{1000};  // times the delivery's attempt number
  platform::log::Logger log;                      // the queue's failures
};

class NsqQueue final : public Queue {
 public:
  // Connects the publishing connection at once, so that a wrong address is
  // reported here.
  static Result<std::shared_ptr<NsqQueue>> Make(NsqOptions options);
  ~NsqQueue() override;

  std::string String() const override { return "nsq"; }
  Result<void> Append(Message message) override;
  // Starts the stream's consumer tasks at once (one per nsqd address).
  void Register(const std::string& stream, ConsumerFunc consumer) override;
  void Run() override;
  void Shutdown() override;

 private:
  struct State;
  explicit NsqQueue(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// NSQ's rule for topic and channel names: 1 to 64 of [.a-zA-Z0-9_-],
// optionally ending in "#ephemeral".
bool IsValidNsqName(std::string_view name);

}  // namespace platform::queue
