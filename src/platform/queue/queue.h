// Message queues. A message goes to a named stream; each stream has one
// consumer function, which gets the message and answers success or an error.
// What happens after an error is the adapter's: the in-process queue hands
// the message over again, Redis streams and NSQ deliver it again later.
#pragma once

#include <boost/json.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/result/result.h"

namespace platform::queue {

struct Message {
  std::string id;  // empty when sending: the adapter assigns one
  std::string stream;
  boost::json::object values;  // string-keyed; consumers read it as JSON
};

using ConsumerFunc = std::function<Result<void>(const Message&)>;

class Queue {
 public:
  virtual ~Queue() = default;

  // "memory", "redis" or "nsq".
  virtual std::string String() const = 0;

  // Fails (and the message is not taken) when the queue cannot accept it;
  // the sender reports that.
  virtual Result<void> Append(Message message) = 0;

  // Sets the stream's consumer; a second call for a stream replaces it.
  virtual void Register(const std::string& stream, ConsumerFunc consumer) = 0;

  // Serves the consumers until Shutdown; returns then.
  virtual void Run() = 0;

  // Stops the consumer tasks, each after the message in its hands; later
  // appends fail.
  virtual void Shutdown() = 0;
};

// The queue as one host's senders address it: every appended message gets
// the value "__host" = host (an empty host gives the empty text).
std::shared_ptr<Queue> WithHost(std::shared_ptr<Queue> queue, std::string host);

}  // namespace platform::queue
