/*
 * Keeps one channel subscription going on a detached thread with a connection of its own, apart
 * from the client's pool. The thread dials, authenticates, subscribes and hands on messages until
 * a read fails, then starts over after a second. Redis keeps no published messages for absent
 * subscribers, so those sent during the gap are missed; on_subscribed runs after each successful
 * subscribe and marks where delivery resumes.
 */
#include "platform/redis/subscriber.h"

#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "platform/redis/connection.h"

namespace platform::redis {

namespace {

platform::Result<Connection> dial(const Options& o) {
  auto c = [&]() -> platform::Result<Connection> {
    if (o.network == "unix") return Connection::DialUnix(o.addr, o.dial_timeout, o.read_timeout);
    auto target = SplitAddr(o.addr.empty() ? "localhost:6379" : o.addr);
    return target.and_then([&](const HostPort& at) { return Connection::DialTcp(at, o.dial_timeout, o.read_timeout); });
  }();
  if (!c || o.password.empty()) return c;
  std::vector<std::string> auth{"AUTH"};
  if (!o.username.empty()) auth.push_back(o.username);
  auth.push_back(o.password);
  if (auto r = c->Do(auth); !r) return std::unexpected("AUTH: " + r.error().message);
  return c;
}

void serve(const Options& o, const std::string& channel, const std::function<void(std::string_view)>& on_message,
           const std::function<void()>& on_subscribed, const platform::log::Logger& log) {
  for (bool first = true;; first = false) {
    if (!first) std::this_thread::sleep_for(std::chrono::seconds(1));
    auto c = dial(o);
    if (!c) {
      // Only a failure of the very first dial is logged, so a long outage does not fill the log.
      if (first) log.Warn("redis subscribe " + o.addr + ": " + c.error().text + "; trying again");
      continue;
    }
    if (!c->Do({"SUBSCRIBE", channel})) continue;
    // Messages may be days apart: a read that waits this long just starts a
    // fresh connection (a zero limit is not "none" for the connection).
    c->SetTimeout(std::chrono::hours(24));
    if (on_subscribed) on_subscribed();
    while (auto reply = c->Receive()) {
      // A published message arrives as kind, channel and payload; other kinds are skipped. The
      // payload view is valid only during the callback, which must copy what it keeps.
      if (reply->kind == Reply::Kind::kArray && reply->elements.size() >= 3 && reply->elements[0].text == "message")
        on_message(reply->elements[2].text);
    }
  }
}

}  // namespace

void Subscribe(Options options, std::string channel, std::function<void(std::string_view message)> on_message,
               std::function<void()> on_subscribed, platform::log::Logger log) {
  // The loop has no exit and the thread is not joined, so whatever the callbacks refer to must
  // live as long as the process.
  std::thread([o = std::move(options), ch = std::move(channel), f = std::move(on_message), s = std::move(on_subscribed),
               log = std::move(log)] {
    serve(o, ch, f, s, log);
  }).detach();
}

}  // namespace platform::redis
