/*
 * Turns the C client's status codes into Results and ties its handles to the life of a Connection.
 * Subscribe hands the library a raw pointer to a Subscription record, and Deliver gets it back
 * with each message, so the record must stay at one address until it is unsubscribed.
 */
#include "platform/nats/nats.h"

#include <nats/nats.h>

namespace platform::nats {

namespace {

// The library keeps the detail of the last failure per thread, after the
// place in its own source ("(conn.c:2088): "), which is of no use to a reader.
std::string LastError(natsStatus status) {
  // Must run on the thread of the failed call, before another library call can replace the detail.
  const char* detail = nats_GetLastError(nullptr);
  if (!detail || !*detail) return natsStatus_GetText(status);
  std::string_view text(detail);
  if (text.starts_with('(')) {
    if (auto end = text.find("): "); end != std::string_view::npos) text.remove_prefix(end + 3);
  }
  return std::string(text);
}

}  // namespace

struct Connection::Subscription {
  MessageHandler on_message;
  natsSubscription* handle = nullptr;
  ~Subscription() {
    if (handle) {
      natsSubscription_Unsubscribe(handle);
      natsSubscription_Destroy(handle);
    }
  }
  static void Deliver(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<Subscription*>(closure);
    const int length = natsMsg_GetDataLength(msg);
    // The view points into the message destroyed just below, so a handler must copy what it keeps.
    // A negative length would become huge in the cast.
    self->on_message(std::string_view(natsMsg_GetData(msg), length > 0 ? static_cast<size_t>(length) : 0));
    natsMsg_Destroy(msg);
  }
};

Connection::Connection(natsConnection* connection) : connection_(connection) {}

Connection::~Connection() {
  // Members die after this body, so without the clear the subscriptions would be unsubscribed on a
  // destroyed connection.
  subscriptions_.clear();
  natsConnection_Destroy(connection_);
}

Result<std::unique_ptr<Connection>> Connection::Connect(const std::string& url) {
  natsConnection* connection = nullptr;
  if (natsStatus s = natsConnection_ConnectTo(&connection, url.c_str()); s != NATS_OK)
    return std::unexpected(LastError(s));
  return std::unique_ptr<Connection>(new Connection(connection));
}

Result<void> Connection::Subscribe(const std::string& subject, MessageHandler on_message) {
  auto sub = std::make_unique<Subscription>();
  sub->on_message = std::move(on_message);
  if (natsStatus s =
          natsConnection_Subscribe(&sub->handle, connection_, subject.c_str(), &Subscription::Deliver, sub.get());
      s != NATS_OK)
    return std::unexpected(LastError(s));
  // Moving the unique_ptr, or growing the vector, leaves the record where the library's pointer
  // expects it.
  subscriptions_.push_back(std::move(sub));
  return {};
}

Result<void> Connection::Publish(const std::string& subject, std::string_view body) {
  // Success means the library accepted the message, not that the server has it; Flush waits for
  // that.
  if (natsStatus s = natsConnection_Publish(connection_, subject.c_str(), body.data(), static_cast<int>(body.size()));
      s != NATS_OK)
    return std::unexpected(LastError(s));
  return {};
}

Result<void> Connection::Flush() {
  if (natsStatus s = natsConnection_Flush(connection_); s != NATS_OK) return std::unexpected(LastError(s));
  return {};
}

}  // namespace platform::nats
