// Figures of the host the process runs on: processors, memory and swap, the
// file system holding a path, network byte counters, boot time, addresses.
//
// Each figure has a parser over the text of its /proc file, so tests feed
// fixtures, and a reader of the live file. What cannot be read stands as 0
// or empty: a report built from these always has every field.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct statvfs;

namespace platform::hostmetrics {

// The whole text of a file; nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// ------------------------------------------------------------ processors

// One "processor" block of /proc/cpuinfo.
struct CpuInfo {
  int32_t cpu = 0;
  std::string vendor_id, family, model;
  int32_t stepping = 0;
  std::string physical_id, core_id;
  int32_t cores = 0;
  std::string model_name;
  double mhz = 0;
  int32_t cache_size = 0;  // KB
  std::vector<std::string> flags;
  std::string microcode;
};

std::vector<CpuInfo> ParseCpuInfo(std::string_view text);
std::vector<CpuInfo> ReadCpuInfo();

// Physical cores: the distinct (physical id, core id) pairs; where the
// blocks carry no core id (some virtual machines), one per block.
int32_t PhysicalCores(const std::vector<CpuInfo>& cpus);

// Clock ticks of all processors together, from the "cpu" line of /proc/stat.
struct CpuTimes {
  uint64_t total = 0;  // user + nice + system + idle + iowait + irq + softirq + steal
  uint64_t idle = 0;
  uint64_t iowait = 0;
  uint64_t Busy() const { return total - idle - iowait; }
};

std::optional<CpuTimes> ParseCpuTimes(std::string_view proc_stat);

// Busy share of the ticks between two samples, 0 to 100; 0 when no tick
// passed or the counters went back.
double BusyPercent(const CpuTimes& before, const CpuTimes& after);

// The busy percentage since the previous measurement, without waiting. The
// first sample is taken when the sampler is made, so make it at start.
class CpuSampler {
 public:
  using Read = std::function<std::optional<CpuTimes>()>;
  explicit CpuSampler(Read read = {});
  // 0 when the counters cannot be read; the previous sample is then kept.
  double Percent();

 private:
  Read read_;
  std::mutex mu_;
  std::optional<CpuTimes> last_;
};

// "btime" of /proc/stat: Unix seconds of the boot; 0 when absent.
int64_t ParseBootTime(std::string_view proc_stat);
int64_t ReadBootTime();

// ------------------------------------------------------------ memory

// Bytes, from /proc/meminfo.
struct Memory {
  uint64_t total = 0;
  uint64_t available = 0;
  uint64_t used = 0;  // total - available
  double used_percent = 0;
  uint64_t swap_total = 0;
  uint64_t swap_free = 0;
};

Memory ParseMemInfo(std::string_view text);
Memory ReadMemory();

// ------------------------------------------------------------ disk

// Bytes of one file system.
struct Disk {
  uint64_t total = 0;       // blocks
  uint64_t free = 0;        // blocks available to unprivileged users
  uint64_t used = 0;        // blocks − free blocks
  double used_percent = 0;  // used / (used + available), as df's "Use%" before it rounds up
};

Disk DiskFromStatvfs(const struct statvfs& fs);
// The file system holding `path`; all 0 when statvfs fails.
Disk ReadDisk(const std::string& path);

// ------------------------------------------------------------ network

struct NetCounters {
  std::string name;
  uint64_t bytes_recv = 0;
  uint64_t bytes_sent = 0;
};

// Lines of /proc/net/dev after its two header lines; a line that does not
// read is left out.
std::vector<NetCounters> ParseNetDev(std::string_view text);
// nullopt when /proc/net/dev cannot be read.
std::optional<std::vector<NetCounters>> ReadNetDev();

// The first IPv4 address, not a loopback one, of the first interface that
// is up and has one ("192.168.1.20"); empty when there is none.
std::string FirstIPv4();

std::string HostName();

// ------------------------------------------------------------ this process

// "Threads:" of /proc/self/status; 1 when it cannot be read (this thread).
int32_t ParseThreads(std::string_view proc_status);
int32_t ProcessThreads();

}  // namespace platform::hostmetrics
