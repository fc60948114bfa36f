// The server-monitor report of GET "/api/v1/server-monitor": the host's
// system and build, memory, swap, processors, root file system, network
// speed and hours since boot, read fresh on each request; only the network
// speed keeps state from one report to the next.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostmetrics/hostmetrics.h"
#include "platform/http/context.h"

namespace app::other::apis {

inline constexpr uint64_t B = 1;
inline constexpr uint64_t KB = 1024 * B;
inline constexpr uint64_t MB = 1024 * KB;
inline constexpr uint64_t GB = 1024 * MB;

// Interfaces whose name contains any of these are left out of the network
// totals (loopback, tunnels, containers, bridges, virtual machines).
inline const std::vector<std::string> excludeNetInterfaces = {"lo",  "tun",  "docker", "veth",
                                                              "br-", "vmbr", "vnet",   "kube"};

// Whether `text` contains any element of `list`.
bool isListContainsStr(const std::vector<std::string>& list, std::string_view text);

// Received and sent bytes per second between the last two samples, shared by
// all reports behind one lock.
class NetworkSpeed {
 public:
  using ReadCounters = std::function<std::optional<std::vector<platform::hostmetrics::NetCounters>>()>;
  using Clock = std::function<int64_t()>;  // Unix seconds

  struct Speeds {
    uint64_t in = 0, out = 0;
  };

  explicit NetworkSpeed(ReadCounters read = {}, Clock clock = {});

  // Takes a sample: speeds are the average since the previous sample when at
  // least a second has passed, kept as they were within the same second, and
  // 0 for the first sample or when the sums fell (counters reset,
  // interfaces gone), which starts afresh. Unreadable counters change nothing.
  void TrackNetworkSpeed();
  Speeds Current() const;

 private:
  ReadCounters read_;
  Clock clock_;
  mutable std::mutex mu_;
  uint64_t netInSpeed = 0;
  uint64_t netOutSpeed = 0;
  uint64_t netInTransfer = 0;
  uint64_t netOutTransfer = 0;
  int64_t lastUpdateNetStats = 0;  // 0: no sample yet
};

// Whole hours from `start` to `end`, both local "YYYY-MM-DD HH:MM:SS"; 0 when
// either does not read or start is not before end.
int64_t GetHourDiffer(std::string_view start, std::string_view end);

// Add 0.005, times 100, fraction dropped, over 100.
double Round2(double v);

// The report's sections from their figures.
boost::json::object MemSection(const platform::hostmetrics::Memory& m);
boost::json::object SwapSection(const platform::hostmetrics::Memory& m);
boost::json::object DiskSection(const platform::hostmetrics::Disk& d);
boost::json::object CpuSection(const std::vector<platform::hostmetrics::CpuInfo>& cpus, double busy_percent);
boost::json::object NetSection(NetworkSpeed::Speeds s);
boost::json::object OsSection();

class ServerMonitor {
 public:
  // A speed state and processor sampler of its own, made once with the
  // route (the sampler takes its first sample now, at route registration).
  ServerMonitor();
  ServerMonitor(NetworkSpeed& speed, platform::hostmetrics::CpuSampler& cpu);
  ~ServerMonitor();
  ServerMonitor(const ServerMonitor&) = delete;
  ServerMonitor& operator=(const ServerMonitor&) = delete;

  void ServerInfo(platform::http::Context& c);

 private:
  struct Samplers;
  explicit ServerMonitor(std::unique_ptr<Samplers> own);

  // The report ServerInfo answers, the samplers' state moved on.
  boost::json::object report();

  std::unique_ptr<Samplers> own_;  // null when the caller lends them
  NetworkSpeed& speed_;
  platform::hostmetrics::CpuSampler& cpu_;
};

}  // namespace app::other::apis
