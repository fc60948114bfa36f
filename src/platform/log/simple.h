// The second, simple levelled logger: the game pools and the game
// operations write through it. Each line goes to standard output as the
// local date and time, the level in brackets and the message:
//   2026/12/16 08:31:29 [ERROR] [redisPool] dial tcp:127.0.0.1:6379 err ...
#pragma once

#include <string_view>

#include "platform/log/log.h"

namespace platform::log::simple {

void Log(Level level, std::string_view message);
inline void Debug(std::string_view m) { Log(Level::kDebug, m); }
inline void Info(std::string_view m) { Log(Level::kInfo, m); }
inline void Warn(std::string_view m) { Log(Level::kWarn, m); }
inline void Error(std::string_view m) { Log(Level::kError, m); }

// A bare line on standard output, without date or level: the form in which
// the game operations print some outcomes ("成功删除 3 条记录") and the
// failures of a game-master command.
void Print(std::string_view text);

}  // namespace platform::log::simple
