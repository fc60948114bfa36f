/*
 * Whole files are read here for the /proc parsers, along with the host name and the thread count
 * of this process.
 */
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "platform/hostmetrics/hostmetrics.h"
#include "platform/hostmetrics/text.h"

namespace platform::hostmetrics {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream body;
  // Streams to the end without asking for a size, since /proc files report 0; an empty file yields
  // an empty string, not nullopt.
  body << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(body).str();
}

std::string HostName() {
  // Zero-filled and one byte longer than the length passed on, so the name stays terminated.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

int32_t ParseThreads(std::string_view proc_status) {
  int32_t threads = 0;
  text::for_each_line(proc_status, [&](std::string_view line) {
    auto [key, value] = text::key_value(line);
    if (key == "Threads") threads = text::number<int32_t>(value);
  });
  return threads > 0 ? threads : 1;
}

int32_t ProcessThreads() { return ParseThreads(ReadFile("/proc/self/status").value_or("")); }

}  // namespace platform::hostmetrics
