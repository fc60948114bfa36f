#include "app/jobs/job_line.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "platform/json/time.h"
#include "platform/log/log.h"

namespace app::jobs {

std::string JobTime() { return platform::record::local_now_text('-'); }

void WriteStdoutLine(std::string_view line) {
  // One for the process, as standard output is: the lines of every
  // scheduler's jobs and of the rebuilds they run must not interleave.
  // Never destroyed: runs still in flight at exit may print.
  static std::mutex& mu = *new std::mutex;
  std::lock_guard lock(mu);
  std::cout.flush();
  std::fflush(stdout);
  platform::log::StdoutWrite(line);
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
