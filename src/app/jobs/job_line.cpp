#include "app/jobs/job_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "platform/json/time.h"

namespace app::jobs {

std::string JobTime() { return platform::record::local_now_text('-'); }

void WriteStdoutLine(std::string_view line) {
  // Never destroyed: runs still in flight at exit may print.
  static std::mutex& mu = *new std::mutex;
  std::lock_guard lock(mu);
  std::cout.flush();
  std::fflush(stdout);
  while (!line.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    line.remove_prefix(static_cast<size_t>(n));
  }
}

void PrintJobLine(std::initializer_list<LineItem> items) {
  std::string line = JobTime();
  for (const LineItem& item : items) {
    line += ' ';
    line += item.text();
  }
  line += '\n';
  WriteStdoutLine(line);
}

void PrintFormattedJobLine(std::string_view text) {
  std::string line = JobTime();
  line += text;
  WriteStdoutLine(line);
}

}  // namespace app::jobs
