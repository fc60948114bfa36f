#include "platform/log/simple.h"

#include <cstdio>
#include <string>

#include "platform/json/time.h"

namespace platform::log::simple {

namespace {
std::string_view tag(Level level) {
  switch (level) {
    case Level::kTrace:
      return "[TRACE]";
    case Level::kDebug:
      return "[DEBUG]";
    case Level::kInfo:
      return "[INFO]";
    case Level::kWarn:
      return "[WARN]";
    case Level::kError:
      return "[ERROR]";
    case Level::kFatal:
      return "[FATAL]";
  }
  return "[INFO]";
}
}  // namespace

void Log(Level level, std::string_view message) {
  std::string line = record::local_now_text('/');
  line += ' ';
  line += tag(level);
  line += ' ';
  line += message;
  if (line.back() != '\n') line += '\n';
  // One write per line: lines of concurrent requests never interleave.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace platform::log::simple
