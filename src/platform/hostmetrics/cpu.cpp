/*
 * Text from /proc/cpuinfo becomes one record per processor block, and text from /proc/stat becomes
 * tick totals and the boot time. The parsers work on text alone, while the readers pass an empty
 * string when the file cannot be read. CpuSampler keeps the last good sample under a lock and
 * hands it with a new one to BusyPercent, so a percentage covers the time since the previous
 * successful call.
 */
#include <set>
#include <utility>

#include "platform/hostmetrics/hostmetrics.h"
#include "platform/hostmetrics/text.h"

namespace platform::hostmetrics {

std::vector<CpuInfo> ParseCpuInfo(std::string_view body) {
  std::vector<CpuInfo> cpus;
  text::for_each_line(body, [&](std::string_view line) {
    auto [key, value] = text::key_value(line);
    if (key == "processor") {
      // A "processor" line opens a new record, and the keys after it fill that record until the
      // next such line.
      cpus.emplace_back().cpu = text::number<int32_t>(value);
      return;
    }
    // Lines before the first block (some architectures print a header) have no record to go to.
    if (cpus.empty()) return;
    CpuInfo& c = cpus.back();
    if (key == "vendor_id")
      c.vendor_id = value;
    else if (key == "cpu family")
      c.family = value;
    else if (key == "model")
      c.model = value;
    else if (key == "model name")
      c.model_name = value;
    else if (key == "stepping")
      c.stepping = text::number<int32_t>(value);
    else if (key == "physical id")
      c.physical_id = value;
    else if (key == "core id")
      c.core_id = value;
    else if (key == "cpu cores")
      c.cores = text::number<int32_t>(value);
    else if (key == "cpu MHz")
      c.mhz = text::number<double>(value);
    else if (key == "cache size")
      c.cache_size = text::number<int32_t>(value);  // "512 KB"
    else if (key == "microcode")
      c.microcode = value;
    else if (key == "flags") {
      for (auto f : text::words(value)) c.flags.emplace_back(f);
    }
  });
  return cpus;
}

std::vector<CpuInfo> ReadCpuInfo() { return ParseCpuInfo(ReadFile("/proc/cpuinfo").value_or("")); }

// Hyperthreads share a pair and collapse in the set: four blocks with pairs (0,0), (0,1), (0,0),
// (0,1) give 2 cores.
int32_t PhysicalCores(const std::vector<CpuInfo>& cpus) {
  std::set<std::pair<std::string, std::string>> cores;
  int32_t without_core_id = 0;
  for (const auto& c : cpus) {
    if (c.core_id.empty())
      ++without_core_id;
    else
      cores.emplace(c.physical_id, c.core_id);
  }
  return static_cast<int32_t>(cores.size()) + without_core_id;
}

std::optional<CpuTimes> ParseCpuTimes(std::string_view proc_stat) {
  std::optional<CpuTimes> out;
  text::for_each_line(proc_stat, [&](std::string_view line) {
    if (out) return;
    auto w = text::words(line);
    // The exact match skips the per-processor lines such as "cpu0"; five words are the label and
    // the columns up to idle, and iowait stays 0 when its column is absent.
    if (w.empty() || w[0] != "cpu" || w.size() < 5) return;
    CpuTimes t;
    // user nice system idle iowait irq softirq steal; guest time is already
    // inside user and nice, so the guest columns are not added again.
    for (size_t i = 1; i < w.size() && i <= 8; ++i) {
      const auto v = text::number<uint64_t>(w[i]);
      t.total += v;
      if (i == 4) t.idle = v;
      if (i == 5) t.iowait = v;
    }
    out = t;
  });
  return out;
}

double BusyPercent(const CpuTimes& before, const CpuTimes& after) {
  // The counters are unsigned, so a later value below the earlier one would wrap to a huge
  // difference if subtracted.
  if (after.total <= before.total || after.Busy() < before.Busy()) return 0;
  // Going from 1000 ticks with 200 busy to 1200 with 300 busy gives 100 / 200, so 50 percent.
  const double share =
      static_cast<double>(after.Busy() - before.Busy()) / static_cast<double>(after.total - before.total);
  // The share exceeds 1 when idle or iowait went down between the samples, since busy then grew by
  // more than the total.
  return share >= 1 ? 100 : share * 100;
}

CpuSampler::CpuSampler(Read read) : read_(std::move(read)) {
  if (!read_) read_ = [] { return ParseCpuTimes(ReadFile("/proc/stat").value_or("")); };
  last_ = read_();
}

double CpuSampler::Percent() {
  // The read happens before the lock, which covers only last_, so a supplied Read must bear calls
  // from several threads at once when Percent is shared.
  auto now = read_();
  if (!now) return 0;
  std::lock_guard lock(mu_);
  const double percent = last_ ? BusyPercent(*last_, *now) : 0;
  last_ = now;
  return percent;
}

int64_t ParseBootTime(std::string_view proc_stat) {
  int64_t boot = 0;
  text::for_each_line(proc_stat, [&](std::string_view line) {
    auto w = text::words(line);
    if (w.size() >= 2 && w[0] == "btime") boot = text::number<int64_t>(w[1]);
  });
  return boot;
}

int64_t ReadBootTime() { return ParseBootTime(ReadFile("/proc/stat").value_or("")); }

}  // namespace platform::hostmetrics
