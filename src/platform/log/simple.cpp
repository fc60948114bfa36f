/*
 * Puts each line together as one string, the form with date and level or the bare one, and passes
 * it to a shared helper that writes it to stdout and flushes.
 */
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
  // Reached only by a value outside the enumerators.
  return "[INFO]";
}

// One write per line: lines of concurrent requests never interleave.
void write_line(std::string line) {
  // An empty line still prints as a line break.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

void Log(Level level, std::string_view message) {
  std::string line = record::local_now_text('/');
  line += ' ';
  line += tag(level);
  line += ' ';
  line += message;
  write_line(std::move(line));
}

// A line break ending the text is escaped to a visible \n first, so write_line still adds the real
// one.
void Print(std::string_view text) { write_line(EscapeControls(text)); }

}  // namespace platform::log::simple
