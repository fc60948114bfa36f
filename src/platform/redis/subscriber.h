// A subscription to one Redis channel on a connection of its own, served by a
// task that lives as long as the process: every message calls `on_message`
// with its content. A broken connection is made again after a second, for
// ever.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/redis/redis.h"

namespace platform::redis {

void Subscribe(Options options, std::string channel, std::function<void(std::string_view message)> on_message);

}  // namespace platform::redis
