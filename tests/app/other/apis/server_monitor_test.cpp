// The server-monitor report: network speed between samples, whole units and
// two-decimal figures, hours between two local times, and the report's keys.
#include "app/other/apis/server_monitor.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "platform/json/json.h"

namespace apis = app::other::apis;
namespace hm = platform::hostmetrics;

namespace {

// /proc/net/dev with the given (name, received, sent) lines.
std::string net_dev(const std::vector<std::tuple<std::string, uint64_t, uint64_t>>& lines) {
  // The table opens with the kernel's two heading lines, and the interface lines follow them.
  std::string text =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
      "carrier compressed\n";
  // Received bytes lead the eight receive columns and sent bytes lead the eight transmit columns,
  // so seven zeros follow each figure.
  for (const auto& [name, in, out] : lines)
    text += name + ": " + std::to_string(in) + " 0 0 0 0 0 0 0 " + std::to_string(out) + " 0 0 0 0 0 0 0\n";
  return text;
}

// A speed state over a list of samples and a clock the test moves.
struct Fixture {
  // One entry for each reading, in order; nullopt plays a reading that failed.
  std::vector<std::optional<std::string>> samples;
  // Index of the next sample to hand out. A test that tracks more often than it has samples ends
  // in the exception from at().
  size_t next = 0;
  int64_t now = 1700000000;
  // Both callbacks hold this Fixture's address, so it has to stay where it was built: a copy's
  // speed would go on reading the first object's samples and clock.
  apis::NetworkSpeed speed{[this]() -> std::optional<std::vector<hm::NetCounters>> {
                             const auto& s = samples.at(next++);
                             if (!s) return std::nullopt;
                             return hm::ParseNetDev(*s);
                           },
                           [this] { return now; }};
  // Moves the clock before sampling, so `advance` is the number of seconds between the previous
  // reading and this one.
  apis::NetworkSpeed::Speeds track(int64_t advance) {
    now += advance;
    speed.TrackNetworkSpeed();
    return speed.Current();
  }
};

// `what` names the step in a failure message, since many steps of one test go through these two
// checks.
void expect_speeds(apis::NetworkSpeed::Speeds s, uint64_t in, uint64_t out, const std::string& what) {
  EXPECT_EQ(s.in, in) << what;
  EXPECT_EQ(s.out, out) << what;
}

}  // namespace

// The steps build on each other: each speed is measured against what the earlier readings left
// behind, so moving or dropping one changes the figures after it.
TEST(NetworkSpeed, FirstSampleThenAveragesSameSecondAndFallingSums) {
  Fixture f;
  f.samples = {
      net_dev({{"eth0", 10000, 2000}}),
      net_dev({{"eth0", 50000, 10000}}),  // 4 s later: 40000 and 8000 bytes more
      net_dev({{"eth0", 90000, 90000}}),  // the same second: the speeds stay
      net_dev({{"eth0", 100000, 100000}}),
      net_dev({{"eth0", 10, 10}}),  // counters reset: starts afresh
      std::nullopt,                 // unreadable: nothing changes
      net_dev({{"eth0", 30010, 60010}}),
  };
  // A single reading has nothing to be compared with, so both speeds are 0.
  expect_speeds(f.track(0), 0, 0, "first sample");
  // 40000 bytes over 4 s is 10000 B/s received, and 8000 over 4 s is 2000 B/s sent.
  expect_speeds(f.track(4), 10000, 2000, "4 s apart");
  // With no time passed there is nothing to divide by, so the old speeds are kept, but the larger
  // sums become the new base for the next step.
  expect_speeds(f.track(0), 10000, 2000, "same second");
  // Measured from the same-second sample it replaced: 10000 bytes over 2 s.
  expect_speeds(f.track(2), 5000, 5000, "after the same-second sample");
  // The sums are unsigned, so 10 minus 100000 would wrap to a huge speed. A falling sum gives 0
  // instead and becomes the new base.
  expect_speeds(f.track(3), 0, 0, "smaller sum");
  // The second that passes here still counts: a failed reading moves neither the base sums nor
  // their time.
  expect_speeds(f.track(1), 0, 0, "unreadable counters");
  // Received is 30010 - 10 = 30000 bytes over 1 + 2 s, or 10000 B/s; sent is 60010 - 10 = 60000
  // bytes, or 20000 B/s. Had the failed reading moved the base time, the divisor would be 2.
  expect_speeds(f.track(2), 10000, 20000, "after the fresh sample, over the 3 s since it");
}

TEST(NetworkSpeed, VirtualAndLoopbackInterfacesAreLeftOut) {
  Fixture f;
  // Note that "wlo1" is left out while "wlan0", checked at the end, is counted.
  const std::vector<std::string> left_out = {"lo",   "wlo1",  "docker0", "veth12ab",  "br-1a2b",
                                             "tun0", "vmbr0", "vnet3",   "kube-ipvs0"};
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> first = {{"eth0", 1000, 1000}},
                                                           second = {{"eth0", 3000, 5000}};
  for (const auto& name : left_out) {
    // These interfaces grow from 0 to 2^30 bytes. If one of them were counted, it would add
    // 536870912 B/s over the 2 s and could not be missed.
    first.emplace_back(name, 0, 0);
    second.emplace_back(name, 1u << 30, 1u << 30);
  }
  f.samples = {net_dev(first), net_dev(second)};
  f.track(0);
  // eth0 alone gives 2000 / 2 = 1000 B/s received and 4000 / 2 = 2000 B/s sent.
  expect_speeds(f.track(2), 1000, 2000, "only eth0 counts");
  for (const auto& name : left_out) EXPECT_TRUE(apis::isListContainsStr(apis::excludeNetInterfaces, name)) << name;
  for (std::string name : {"eth0", "enp3s0", "wlan0", "ens5"})
    EXPECT_FALSE(apis::isListContainsStr(apis::excludeNetInterfaces, name)) << name;
}

// Part hours are dropped, not rounded: 7199 s is 1 hour. A start that is not before the end, or a
// text that does not fit the layout on either side, gives 0 and no error.
TEST(GetHourDiffer, WholeHoursBetweenTwoLocalTimes) {
  struct Case {
    std::string start, end;
    int64_t hours;
  } cases[] = {
      {"2024-03-01 10:00:00", "2024-03-01 11:59:59", 1},  // 7199 s
      {"2024-03-01 10:00:00", "2024-03-01 12:00:00", 2},
      {"2024-03-01 10:00:00", "2024-03-01 10:00:00", 0},  // start not before end
      {"2024-03-02 10:00:00", "2024-03-01 10:00:00", 0},
      {"2024-03-01 10:00:00", "not a time", 0},
      {"2024-03-01 10:00:00", "", 0},
      {"2024-03-01 10:00:00", "2024-3-1 12:00:00", 0},  // not the layout
      {"2024-03-01 10:00:00", "2024-03-01T12:00:00", 0},
      {"garbage", "2024-03-01 12:00:00", 0},
      {"2023-12-31 23:00:00", "2024-01-01 01:00:00", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(apis::GetHourDiffer(c.start, c.end), c.hours) << c.start << " → " << c.end;
}

// Memory is divided down to megabytes of 2^20 bytes: 3 GB and 512 MB are 3072 + 512 = 3584. The
// percentage is passed on from the sample and not worked out again.
TEST(Report, MemoryInWholeMegabytes) {
  hm::Memory m;
  m.total = 8ull << 30;
  m.used = (3ull << 30) + (512ull << 20);
  m.used_percent = 43.75;
  EXPECT_EQ(platform::json::serialize(apis::MemSection(m)), R"({"used":3584,"total":8192,"percent":43.75})");
  m.used += (1 << 20) - 1;  // the remainder is dropped
  EXPECT_EQ(apis::MemSection(m).at("used").as_uint64(), 3584u);
  // Swap in use is total minus free, 1000 - 400 = 600, and unlike memory it is reported unscaled.
  m.swap_total = 1000;
  m.swap_free = 400;
  EXPECT_EQ(platform::json::serialize(apis::SwapSection(m)), R"({"used":600,"total":1000})");
}

// Gigabytes are cut to whole numbers, though held as doubles: 99.9 becomes 99, and one byte short
// of a gigabyte becomes 0. The percentage is rounded instead, 12.345678 to 12.35. A disk of size 0
// reports zeros.
TEST(Report, DiskInWholeGigabytesAndPercentWithTwoDecimals) {
  struct Case {
    uint64_t total, used;
    double percent, total_gb, used_gb, shown;
  } cases[] = {
      {100ull << 30, 40ull << 30, 40.0, 100, 40, 40},
      {static_cast<uint64_t>(99.9 * (1ull << 30)), (1ull << 30) - 1, 12.345678, 99, 0, 12.35},
      {0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    hm::Disk d;
    d.total = c.total;
    d.used = c.used;
    d.used_percent = c.percent;
    const auto s = apis::DiskSection(d);
    EXPECT_EQ(s.at("total").as_double(), c.total_gb);
    EXPECT_EQ(s.at("used").as_double(), c.used_gb);
    EXPECT_EQ(s.at("percent").as_double(), c.shown);
  }
}

// 12.3449 shows that rounding happens once, straight to two decimals: going through 12.345 first
// would end at 12.35. 99.996 carries over to 100.
TEST(Report, RoundingToTwoDecimals) {
  struct Case {
    double in, out;
  } cases[] = {{0, 0}, {12.344, 12.34}, {12.3449, 12.34}, {12.346, 12.35}, {99.996, 100}, {43.75, 43.75}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(apis::Round2(c.in), c.out) << c.in;
}

TEST(Report, NetInWholeKilobytesAndCpuRecords) {
  // A kilobyte is 1024 bytes and the rest is dropped, so 2047 and 1024 both give 1.
  EXPECT_EQ(platform::json::serialize(apis::NetSection({2047, 1024})), R"({"in":1,"out":1})");
  hm::CpuInfo cpu;
  cpu.cpu = 3;
  cpu.flags = {"fpu", "sse2"};
  cpu.mhz = 2400.5;
  const auto s = apis::CpuSection({cpu}, 12.345);
  const auto& record = s.at("cpuInfo").as_array().at(0).as_object();
  std::vector<std::string> keys;
  for (const auto& kv : record) keys.emplace_back(kv.key());
  // JSON objects keep the order of insertion, so this fixes the order of the keys as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "vendorId", "family", "model", "stepping", "physicalId", "coreId",
                                            "cores", "modelName", "mhz", "cacheSize", "flags", "microcode"}));
  EXPECT_EQ(record.at("flags").as_array().size(), 2u);
  EXPECT_EQ(s.at("percent").as_double(), 12.35);
  // One record was passed in, and its own cpu number is 3; cpuNum does not follow that number.
  EXPECT_EQ(s.at("cpuNum").as_int64(), 1);
}

// Runs the whole handler with a counter source and a clock under the test's control; the other
// figures come from the machine, so they are checked only for shape or lower bound.
TEST(Report, ServerInfoAnswersEveryKeyAndNoSpeedOnTheFirstCall) {
  int64_t now = 1700000000;
  int calls = 0;
  apis::NetworkSpeed speed(
      [&] {
        // Each reading shows 1000000 more bytes received and the same 1000 sent, so only the
        // received speed can rise.
        return hm::ParseNetDev(net_dev({{"eth0", 1000000u * ++calls, 1000}}));
      },
      [&] { return now; });
  hm::CpuSampler cpu;
  apis::ServerMonitor monitor(speed, cpu);

  platform::http::Context c(platform::http::Request{"GET", "/api/v1/server-monitor"});
  monitor.ServerInfo(c);
  ASSERT_EQ(c.StatusCode(), 200);
  const auto report = boost::json::parse(c.GetResponse().body).as_object();
  std::vector<std::string> keys;
  for (const auto& kv : report) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "os", "mem", "cpu", "disk", "net", "swap", "location", "bootTime",
                                            "requestId"}));
  EXPECT_EQ(report.at("code").as_int64(), 200);
  EXPECT_EQ(report.at("location").as_string(), "Aliyun");
  EXPECT_GE(report.at("bootTime").as_int64(), 0);
  EXPECT_EQ(platform::json::serialize(report.at("net")), R"({"in":0,"out":0})");

  const auto& os = report.at("os").as_object();
  keys.clear();
  for (const auto& kv : os) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"goOs", "arch", "mem", "compiler", "version", "numGoroutine", "ip",
                                            "projectDir", "hostName", "time"}));
  EXPECT_EQ(os.at("goOs").as_string(), "linux");
  EXPECT_EQ(os.at("arch").as_string(), "amd64");
  EXPECT_EQ(os.at("mem").as_int64(), 0);
  EXPECT_EQ(os.at("compiler").as_string(), "gcc");
  // __VERSION__ is the compiler's own version text, so this test and the code under test have to
  // be built by the same compiler.
  EXPECT_EQ(os.at("version").as_string(), __VERSION__);
  EXPECT_GE(os.at("numGoroutine").as_int64(), 1);
  // 19 characters is the length of a time such as "2024-03-01 10:00:00".
  EXPECT_EQ(os.at("time").as_string().size(), 19u);
  EXPECT_EQ(os.at("projectDir").as_string().find('\\'), std::string::npos);

  // Without this step the second sample would fall in the same second and the speeds would stay 0.
  now += 2;
  platform::http::Context again(platform::http::Request{"GET", "/api/v1/server-monitor"});
  monitor.ServerInfo(again);
  const auto second = boost::json::parse(again.GetResponse().body).as_object();
  // 1000000 bytes more over 2 s: 500000 B/s, 488 whole KB/s.
  EXPECT_EQ(second.at("net").at("in").to_number<double>(), 488);
  // The sent sum did not change between the two calls.
  EXPECT_EQ(second.at("net").at("out").to_number<double>(), 0);
}
