// A NATS client over cnats: one connection made with the library's default
// options (it reconnects by itself), and asynchronous subscriptions whose
// messages arrive on the library's delivery thread, one at a time, in order.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

struct __natsConnection;
struct __natsSubscription;

namespace platform::nats {

// Called with the message body; runs on the delivery thread, so the next
// message of the subscription waits until it returns.
using MessageHandler = std::function<void(std::string_view body)>;

class Connection {
 public:
  // `url` is "nats://host:port" (a comma-separated list is tried in turn).
  // A failure is the library's error text.
  static Result<std::unique_ptr<Connection>> Connect(const std::string& url);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The subscription lives as long as the connection.
  Result<void> Subscribe(const std::string& subject, MessageHandler on_message);

  Result<void> Publish(const std::string& subject, std::string_view body);
  // Waits until the server has seen everything published so far.
  Result<void> Flush();

 private:
  struct Subscription;
  explicit Connection(__natsConnection* connection);
  __natsConnection* connection_;
  std::vector<std::unique_ptr<Subscription>> subscriptions_;
};

}  // namespace platform::nats
