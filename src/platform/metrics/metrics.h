// The process's own metrics in the Prometheus text format 0.0.4: CPU time,
// open and allowed file descriptors, virtual and resident memory and the
// start time, each with its HELP and TYPE lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/context.h"

namespace platform::metrics {

inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

// One sample of one metric without labels.
struct Metric {
  std::string name;
  std::string help;
  std::string type;  // "counter" or "gauge"
  double value = 0;
};

// HELP, TYPE and sample lines of each metric, in order.
std::string Exposition(const std::vector<Metric>& metrics);

// The fields of /proc/<pid>/stat these metrics use (clock ticks, bytes, pages).
struct ProcStat {
  uint64_t utime = 0, stime = 0, starttime = 0, vsize = 0;
  int64_t rss = 0;
};
// nullopt when the text is not a stat line.
std::optional<ProcStat> ParseProcStat(std::string_view text);

// The process metrics now; a figure that cannot be read is 0.
std::vector<Metric> ProcessMetrics();

// GET handler: the exposition of ProcessMetrics, status 200.
void Handler(platform::http::Context& c);

}  // namespace platform::metrics
