#include "platform/redis/subscriber.h"

#include <hiredis/hiredis.h>

#include <thread>
#include <vector>

#include "platform/log/log.h"

namespace platform::redis {

namespace {

timeval to_timeval(std::chrono::milliseconds ms) {
  return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

bool command(redisContext* c, const std::vector<std::string>& argv) {
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (const auto& a : argv) ptrs.push_back(a.data()), lens.push_back(a.size());
  auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), ptrs.data(), lens.data()));
  const bool ok = r && r->type != REDIS_REPLY_ERROR;
  if (r) freeReplyObject(r);
  return ok;
}

redisContext* dial(const Options& o) {
  const std::string addr = o.addr.empty() ? "localhost:6379" : o.addr;
  redisContext* c = nullptr;
  if (o.network == "unix") {
    c = redisConnectUnixWithTimeout(addr.c_str(), to_timeval(o.dial_timeout));
  } else {
    const auto colon = addr.rfind(':');
    const std::string host = colon == std::string::npos ? addr : addr.substr(0, colon);
    const int port = colon == std::string::npos ? 6379 : std::atoi(addr.c_str() + colon + 1);
    c = redisConnectWithTimeout(host.c_str(), port, to_timeval(o.dial_timeout));
  }
  if (!c || c->err) {
    if (c) redisFree(c);
    return nullptr;
  }
  if (!o.password.empty()) {
    std::vector<std::string> auth{"AUTH"};
    if (!o.username.empty()) auth.push_back(o.username);
    auth.push_back(o.password);
    if (!command(c, auth)) {
      redisFree(c);
      return nullptr;
    }
  }
  return c;
}

void serve(const Options& o, const std::string& channel, const std::function<void()>& on_message) {
  for (bool first = true;; first = false) {
    if (!first) std::this_thread::sleep_for(std::chrono::seconds(1));
    redisContext* c = dial(o);
    if (!c) {
      if (first) platform::log::Default().Warn("redis subscribe " + o.addr + ": cannot connect; trying again");
      continue;
    }
    const char* argv[] = {"SUBSCRIBE", channel.c_str()};
    const size_t lens[] = {9, channel.size()};
    if (void* r = redisCommandArgv(c, 2, argv, lens)) {
      freeReplyObject(r);
      // Messages may be far apart: no read timeout while subscribed.
      redisSetTimeout(c, timeval{0, 0});
      void* raw = nullptr;
      while (redisGetReply(c, &raw) == REDIS_OK && raw) {
        auto* reply = static_cast<redisReply*>(raw);
        const bool message = reply->type == REDIS_REPLY_ARRAY && reply->elements >= 3 &&
                             reply->element[0]->type == REDIS_REPLY_STRING &&
                             std::string_view(reply->element[0]->str, reply->element[0]->len) == "message";
        freeReplyObject(reply);
        raw = nullptr;
        if (message) on_message();
      }
    }
    redisFree(c);
  }
}

}  // namespace

void Subscribe(Options options, std::string channel, std::function<void()> on_message) {
  std::thread([o = std::move(options), ch = std::move(channel), f = std::move(on_message)] {
    serve(o, ch, f);
  }).detach();
}

}  // namespace platform::redis
