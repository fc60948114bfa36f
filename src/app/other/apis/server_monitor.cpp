/*
 * Builds the server-monitor answer by reading the host's figures and shaping them into JSON
 * sections. ServerInfo hands report() to Serve; report() gathers the raw figures, takes a network
 * sample, and lets the section functions convert units and round. Network speed comes from the
 * difference between two samples, so NetworkSpeed keeps the last byte sums and time behind its
 * mutex, and the processor sampler likewise lives from one request to the next. Both belong either
 * to the monitor itself or to the caller that lends them.
 */
#include "app/other/apis/server_monitor.h"

#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/api/serve.h"
#include "platform/json/time.h"

namespace app::other::apis {

namespace hm = platform::hostmetrics;

namespace {

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Exactly "YYYY-MM-DD HH:MM:SS": the looser forms the record reader takes
// are not this layout.
std::optional<int64_t> read_layout(std::string_view s) {
  // The length is tested first, so the fixed positions can be indexed; "2024-1-05 10:00:00" has 18
  // characters and is refused.
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  auto t = platform::record::Time::parse(s);
  if (!t || t->is_zero()) return std::nullopt;
  return t->unix_seconds();
}

std::string local_text(int64_t unix_seconds) { return platform::record::Time::from_unix(unix_seconds).to_sql(); }

constexpr std::string_view target_os() {
#if defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

constexpr std::string_view target_arch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

std::string project_dir() {
  std::error_code ec;
  // With an error code passed in, a folder that cannot be read gives an empty text instead of an
  // exception.
  std::string dir = std::filesystem::current_path(ec).string();
  std::replace(dir.begin(), dir.end(), '\\', '/');
  return dir;
}

}  // namespace

// The search looks for the list element inside the text: "docker0" matches the element "docker",
// while "dock" does not.
bool isListContainsStr(const std::vector<std::string>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return text.find(s) != std::string_view::npos; });
}

NetworkSpeed::NetworkSpeed(ReadCounters read, Clock clock) : read_(std::move(read)), clock_(std::move(clock)) {
  // An empty function selects the real source, so a caller can supply its own counters or clock
  // separately.
  if (!read_) read_ = hm::ReadNetDev;
  if (!clock_) clock_ = unix_now;
}

void NetworkSpeed::TrackNetworkSpeed() {
  // Held while the counters are read too: otherwise a slower thread could store older sums after
  // newer ones and make the counters seem to fall.
  std::lock_guard lock(mu_);
  const auto counters = read_();
  if (!counters) return;
  uint64_t recv = 0, sent = 0;
  for (const auto& c : *counters) {
    if (isListContainsStr(excludeNetInterfaces, c.name)) continue;
    recv += c.bytes_recv;
    sent += c.bytes_sent;
  }
  const int64_t now = clock_();
  // The sums are unsigned, so a fallen one must be caught before the subtractions below, which
  // would wrap to a huge speed.
  if (lastUpdateNetStats == 0 || recv < netInTransfer || sent < netOutTransfer) {
    // A first sample, or counters that went back: nothing to average over.
    netInSpeed = netOutSpeed = 0;
  } else if (const int64_t elapsed = now - lastUpdateNetStats; elapsed >= 1) {
    // Whole bytes per second: 7000 bytes over 3 s give 2333.
    netInSpeed = (recv - netInTransfer) / static_cast<uint64_t>(elapsed);
    netOutSpeed = (sent - netOutTransfer) / static_cast<uint64_t>(elapsed);
  }
  netInTransfer = recv;
  netOutTransfer = sent;
  lastUpdateNetStats = now;
}

NetworkSpeed::Speeds NetworkSpeed::Current() const {
  std::lock_guard lock(mu_);
  return {netInSpeed, netOutSpeed};
}

int64_t GetHourDiffer(std::string_view start, std::string_view end) {
  const auto to = read_layout(end);
  const auto from = read_layout(start);
  if (!to || !from || *from >= *to) return 0;
  return (*to - *from) / 3600;
}

// Rounds a percentage to two decimals: 12.346 becomes 12.351, then 1235.1, 1235 and 12.35.
double Round2(double v) { return std::trunc((v + 0.005) * 100) / 100; }

boost::json::object MemSection(const hm::Memory& m) {
  return {{"used", m.used / MB}, {"total", m.total / MB}, {"percent", Round2(m.used_percent)}};
}

// Swap stays in the unit it was read in, unlike the memory figures. Free above total gives 0
// rather than a meaningless difference.
boost::json::object SwapSection(const hm::Memory& m) {
  return {{"used", m.swap_total >= m.swap_free ? m.swap_total - m.swap_free : 0}, {"total", m.swap_total}};
}

boost::json::object DiskSection(const hm::Disk& d) {
  // Printing and reading back rounds to two decimals by printf's rule while the answer stays a
  // number, not a text.
  char two[64];
  std::snprintf(two, sizeof two, "%.2f", d.used_percent);
  return {{"total", static_cast<double>(d.total / GB)},
          {"used", static_cast<double>(d.used / GB)},
          {"percent", std::strtod(two, nullptr)}};
}

boost::json::object CpuSection(const std::vector<hm::CpuInfo>& cpus, double busy_percent) {
  boost::json::array list;
  for (const auto& c : cpus) {
    boost::json::array flags;
    for (const auto& f : c.flags) flags.emplace_back(f);
    list.emplace_back(boost::json::object{{"cpu", c.cpu},
                                          {"vendorId", c.vendor_id},
                                          {"family", c.family},
                                          {"model", c.model},
                                          {"stepping", c.stepping},
                                          {"physicalId", c.physical_id},
                                          {"coreId", c.core_id},
                                          {"cores", c.cores},
                                          {"modelName", c.model_name},
                                          {"mhz", c.mhz},
                                          {"cacheSize", c.cache_size},
                                          {"flags", std::move(flags)},
                                          {"microcode", c.microcode}});
  }
  return {{"cpuInfo", std::move(list)}, {"percent", Round2(busy_percent)}, {"cpuNum", hm::PhysicalCores(cpus)}};
}

// The integer division drops the fraction before the cast: 1535 bytes per second show as 1.0.
boost::json::object NetSection(NetworkSpeed::Speeds s) {
  return {{"in", static_cast<double>(s.in / KB)}, {"out", static_cast<double>(s.out / KB)}};
}

boost::json::object OsSection() {
  return {{"goOs", target_os()},
          {"arch", target_arch()},
          {"mem", 0},
          {"compiler", "gcc"},
          {"version", __VERSION__},
          {"numGoroutine", hm::ProcessThreads()},
          {"ip", hm::FirstIPv4()},
          {"projectDir", project_dir()},
          {"hostName", hm::HostName()},
          {"time", local_text(unix_now())}};
}

struct ServerMonitor::Samplers {
  NetworkSpeed speed;
  hm::CpuSampler cpu;
};

ServerMonitor::ServerMonitor() : ServerMonitor(std::make_unique<Samplers>()) {}

// The references are bound through own_, which therefore has to be declared, and so initialised,
// before them.
ServerMonitor::ServerMonitor(std::unique_ptr<Samplers> own)
    : own_(std::move(own)), speed_(own_->speed), cpu_(own_->cpu) {}

// own_ stays null here, so both objects must outlive the monitor.
ServerMonitor::ServerMonitor(NetworkSpeed& speed, hm::CpuSampler& cpu) : speed_(speed), cpu_(cpu) {}

// Defined here because deleting own_ needs the complete Samplers type, which the header only
// declares.
ServerMonitor::~ServerMonitor() = default;

void ServerMonitor::ServerInfo(platform::http::Context& c) {
  common::api::Serve(c, common::api::kNoRequest, common::api::FailureAnswer::ErrorText(), "",
                     [this](common::api::Api&) -> common::api::Result<common::api::Reply> {
                       return common::api::Reply::Custom(report());
                     });
}

boost::json::object ServerMonitor::report() {
  boost::json::object os = OsSection();
  // One reading serves both the memory and the swap section.
  const hm::Memory memory = hm::ReadMemory();
  boost::json::object cpu = CpuSection(hm::ReadCpuInfo(), cpu_.Percent());
  const hm::Disk disk = hm::ReadDisk("/");
  // A boot time that cannot be read gives no hours rather than the hours since 1970.
  const int64_t boot = hm::ReadBootTime();
  const int64_t boot_hours = boot ? GetHourDiffer(local_text(boot), local_text(unix_now())) : 0;
  // Sampled before Current() below, so the answer takes this request's own sample into account.
  speed_.TrackNetworkSpeed();

  boost::json::object report;
  report["code"] = 200;
  report["os"] = std::move(os);
  report["mem"] = MemSection(memory);
  report["cpu"] = std::move(cpu);
  report["disk"] = DiskSection(disk);
  report["net"] = NetSection(speed_.Current());
  report["swap"] = SwapSection(memory);
  report["location"] = "Aliyun";
  report["bootTime"] = boot_hours;
  return report;
}

}  // namespace app::other::apis
