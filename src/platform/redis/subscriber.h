// A subscription to one Redis channel on a connection of its own, served by a
// task that lives as long as the process: every message calls `on_message`
// (its content is not handed on: a message is only a signal). A broken
// connection is made again after a second, for ever.
#pragma once

#include <functional>
#include <string>

#include "platform/redis/redis.h"

namespace platform::redis {

void Subscribe(Options options, std::string channel, std::function<void()> on_message);

}  // namespace platform::redis
