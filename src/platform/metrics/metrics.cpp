/*
 * Measures the running process and renders the figures as metrics text. Each request to the
 * handler reads /proc, the resource limits and the system constants afresh, so no state is kept
 * between calls. A source that cannot be read yields a fallback figure instead of failing the
 * request.
 */
#include "platform/metrics/metrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "platform/hostmetrics/hostmetrics.h"
#include "platform/hostmetrics/text.h"
#include "platform/json/json.h"

namespace platform::metrics {

namespace {

// HELP text escapes only backslash and line break.
std::string escape_help(std::string_view s) {
  std::string out;
  // A raw line break would end the HELP line early and leave the rest to be read as a line of its
  // own.
  for (char ch : s) {
    if (ch == '\\')
      out += "\\\\";
    else if (ch == '\n')
      out += "\\n";
    else
      out += ch;
  }
  return out;
}

// A limit as a number; "unlimited" is the largest value the kernel has.
double limit(int resource) {
  rlimit r{};
  // A failed query is reported as 0.
  if (getrlimit(resource, &r) != 0) return 0;
  return static_cast<double>(r.rlim_cur);
}

double open_fds() {
  std::error_code ec;
  double n = 0;
  // The error_code overloads keep a failure from throwing: the loop ends and the count so far
  // stands, 0 if the folder cannot be opened.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

}  // namespace

std::string Exposition(const std::vector<Metric>& metrics) {
  std::string out;
  for (const auto& m : metrics) {
    out += "# HELP " + m.name + " " + escape_help(m.help) + "\n";
    out += "# TYPE " + m.name + " " + m.type + "\n";
    out += m.name + " ";
    platform::json::append_double(m.value, out);
    out += "\n";
  }
  return out;
}

std::optional<ProcStat> ParseProcStat(std::string_view text) {
  // The command name in parentheses may hold blanks and ")": fields start after the last ")".
  const auto close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  const auto f = hostmetrics::text::words(text.substr(close + 1));
  // f[0] is field 3 (state); utime 14, stime 15, starttime 22, vsize 23, rss 24.
  if (f.size() < 22) return std::nullopt;
  using hostmetrics::text::number;
  // The index is the field number less 3: utime 14 is f[11] and rss 24 is f[21], the highest read,
  // hence the minimum of 22 words.
  return ProcStat{number<uint64_t>(f[11]), number<uint64_t>(f[12]), number<uint64_t>(f[19]), number<uint64_t>(f[20]),
                  number<int64_t>(f[21])};
}

std::vector<Metric> ProcessMetrics() {
  const auto stat = ParseProcStat(hostmetrics::ReadFile("/proc/self/stat").value_or("")).value_or(ProcStat{});
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  const int64_t boot = hostmetrics::ReadBootTime();
  // starttime counts ticks since boot: with boot at 1000, starttime 5000 and 100 ticks a second,
  // the start is 1050. Without a boot time the result is 0, not an offset that would pass for a
  // date.
  const double start = boot ? static_cast<double>(boot) + static_cast<double>(stat.starttime) / ticks : 0;
  // CPU times are divided from ticks into seconds and rss is multiplied from pages into bytes;
  // vsize is in bytes already.
  return {
      {"process_cpu_seconds_total", "Total user and system CPU time spent in seconds.", "counter",
       static_cast<double>(stat.utime + stat.stime) / ticks},
      {"process_open_fds", "Number of open file descriptors.", "gauge", open_fds()},
      {"process_max_fds", "Maximum number of open file descriptors.", "gauge", limit(RLIMIT_NOFILE)},
      {"process_virtual_memory_bytes", "Virtual memory size in bytes.", "gauge", static_cast<double>(stat.vsize)},
      {"process_virtual_memory_max_bytes", "Maximum amount of virtual memory available in bytes.", "gauge",
       limit(RLIMIT_AS)},
      {"process_resident_memory_bytes", "Resident memory size in bytes.", "gauge",
       static_cast<double>(stat.rss) * page},
      {"process_start_time_seconds", "Start time of the process since unix epoch in seconds.", "gauge", start},
  };
}

void Handler(platform::http::Context& c) { c.String(200, kContentType, Exposition(ProcessMetrics())); }

}  // namespace platform::metrics
