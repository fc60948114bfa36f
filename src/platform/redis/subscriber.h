// A subscription to one Redis channel on a connection of its own, served by a
// task that lives as long as the process: every message calls `on_message`
// with its content. A broken connection is made again after a second, for
// ever. Messages published while no subscription stood are lost, so
// `on_subscribed` runs each time the subscription is made, the first time
// included, before any message of that connection: a caller that must not
// miss a change looks again there. A first connection that fails is logged
// on `log`.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/log/log.h"
#include "platform/redis/redis.h"

namespace platform::redis {

void Subscribe(Options options, std::string channel, std::function<void(std::string_view message)> on_message,
               std::function<void()> on_subscribed, platform::log::Logger log);

}  // namespace platform::redis
