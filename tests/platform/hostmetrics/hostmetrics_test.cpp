// Host figures from /proc texts: processors, busy share, boot time, memory,
// file-system usage, network counters and the thread count.
#include "platform/hostmetrics/hostmetrics.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

namespace hm = platform::hostmetrics;

namespace {

// Four blocks parted by blank lines, with ever fewer keys. Block 2 names its core before its
// package, so the result must not depend on key order.
constexpr std::string_view kCpuInfo = R"(processor	: 0
vendor_id	: GenuineIntel
cpu family	: 6
model		: 142
model name	: Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz
stepping	: 10
microcode	: 0xf4
cpu MHz		: 1992.002
cache size	: 8192 KB
physical id	: 0
siblings	: 2
core id		: 0
cpu cores	: 1
flags		: fpu vme de pse

processor	: 1
vendor_id	: GenuineIntel
cpu family	: 6
model		: 142
model name	: Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz
stepping	: 10
physical id	: 0
core id		: 0
cpu cores	: 1
flags		: fpu

processor	: 2
core id		: 1
physical id	: 0

processor	: 3
model name	: a block without most keys
)";

// The cpu0 line holds half of each aggregate figure, so reading the wrong line shows up in the
// sums.
constexpr std::string_view kStat = R"(cpu  100 20 30 400 50 6 7 8 9 10
cpu0 50 10 15 200 25 3 3 4 4 5
intr 12345 0 0
ctxt 987654
btime 1700000000
processes 4321
)";

// Besides two header lines, this holds a line without a colon, a name with its first number right
// behind the colon, and a line with too few columns.
constexpr std::string_view kNetDev =
    R"(Inter-|   Receive                                                |  Transmit
 face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed
    lo: 1000      10    0    0    0     0          0         0     1000      10    0    0    0     0       0          0
  eth0: 123456789 1000  0    0    0     0          0         0 987654321   2000    0    0    0     0       0          0
broken line without colon
  wlo1:5000 1 0 0 0 0 0 0 6000 1 0 0 0 0 0 0
 short: 1 2 3
)";

}  // namespace

TEST(CpuInfo, BlocksWithTheirKeysAndEmptyOnesWhereKeysAreAbsent) {
  const auto cpus = hm::ParseCpuInfo(kCpuInfo);
  ASSERT_EQ(cpus.size(), 4u);
  const auto& c = cpus[0];
  EXPECT_EQ(c.cpu, 0);
  EXPECT_EQ(c.vendor_id, "GenuineIntel");
  EXPECT_EQ(c.family, "6");
  EXPECT_EQ(c.model, "142");
  EXPECT_EQ(c.model_name, "Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz");
  EXPECT_EQ(c.stepping, 10);
  EXPECT_EQ(c.microcode, "0xf4");
  EXPECT_DOUBLE_EQ(c.mhz, 1992.002);
  EXPECT_EQ(c.cache_size, 8192);
  EXPECT_EQ(c.physical_id, "0");
  EXPECT_EQ(c.core_id, "0");
  EXPECT_EQ(c.cores, 1);
  EXPECT_EQ(c.flags, (std::vector<std::string>{"fpu", "vme", "de", "pse"}));

  // Keys absent from block 1 stay empty or zero; nothing carries over from block 0, which has
  // both.
  EXPECT_EQ(cpus[1].microcode, "");
  EXPECT_EQ(cpus[1].mhz, 0);
  EXPECT_EQ(cpus[3].cpu, 3);
  EXPECT_EQ(cpus[3].vendor_id, "");
  EXPECT_EQ(cpus[3].stepping, 0);
  EXPECT_TRUE(cpus[3].flags.empty());
  EXPECT_TRUE(hm::ParseCpuInfo("").empty());
}

TEST(CpuInfo, PhysicalCoresCountDistinctCoresAndBlocksWithoutACoreId) {
  const auto cpus = hm::ParseCpuInfo(kCpuInfo);
  // Blocks 0 and 1 share core 0 of package 0; block 2 is core 1; block 3 has no core id.
  EXPECT_EQ(hm::PhysicalCores(cpus), 3);
  EXPECT_EQ(hm::PhysicalCores({}), 0);
}

TEST(CpuTimes, TheAggregateLineAndBootTime) {
  const auto t = hm::ParseCpuTimes(kStat);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->total, 100u + 20 + 30 + 400 + 50 + 6 + 7 + 8);  // guest columns are inside user and nice
  EXPECT_EQ(t->idle, 400u);
  EXPECT_EQ(t->iowait, 50u);
  // Busy leaves out both idle and I/O wait: 621 - 400 - 50 = 171.
  EXPECT_EQ(t->Busy(), 171u);
  // A line for a single processor does not stand in for the aggregate: the label must be cpu
  // alone, not merely start with it.
  EXPECT_FALSE(hm::ParseCpuTimes("cpu0 1 2 3 4\n"));
  EXPECT_FALSE(hm::ParseCpuTimes(""));

  EXPECT_EQ(hm::ParseBootTime(kStat), 1700000000);
  // A missing btime line reads as 0, unlike the processor times, which answer no value.
  EXPECT_EQ(hm::ParseBootTime("cpu 1 2 3 4\n"), 0);
}

TEST(CpuTimes, BusyPercentBetweenTwoSamples) {
  // The three figures are total, idle and iowait. In the first row busy ticks go from 200 to 700,
  // so 500 of the 1000 new ticks give 50 percent. Equal or falling totals must give 0 rather than
  // a division by zero or a wrapped difference.
  struct Case {
    hm::CpuTimes before, after;
    double percent;
  } cases[] = {
      {{1000, 800, 0}, {2000, 1300, 0}, 50},                                        // half of the new ticks busy
      {{1000, 800, 0}, {2000, 1800, 0}, 0},                                         // all idle
      {{1000, 800, 0}, {2000, 800, 1000}, 0},                                       // waiting for I/O is not busy
      {{1000, 800, 0}, {2000, 800, 0}, 100},  {{1000, 800, 0}, {1000, 800, 0}, 0},  // no tick passed
      {{2000, 800, 0}, {1000, 400, 0}, 0},                                          // counters went back
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(hm::BusyPercent(c.before, c.after), c.percent) << c.after.total << " " << c.after.idle;
}

TEST(CpuTimes, SamplerMeasuresAgainstThePreviousSampleFromTheFirstAtStart) {
  std::vector<std::optional<hm::CpuTimes>> samples = {hm::CpuTimes{1000, 800, 0}, hm::CpuTimes{2000, 1300, 0},
                                                      std::nullopt, hm::CpuTimes{3000, 2200, 0}};
  size_t next = 0;
  // The reader is called once by the constructor and once by each Percent call, using up the four
  // samples. A further call would make at() throw.
  hm::CpuSampler sampler([&] { return samples.at(next++); });
  EXPECT_EQ(next, 1u);  // the first sample is taken when the sampler is made
  EXPECT_DOUBLE_EQ(sampler.Percent(), 50);
  EXPECT_DOUBLE_EQ(sampler.Percent(), 0);   // unreadable: no figure, the previous sample stays
  // Busy ticks go from 700 to 800 while the total grows by 1000, hence 10. This holds only if the
  // failed reading did not replace the stored sample.
  EXPECT_DOUBLE_EQ(sampler.Percent(), 10);  // against {2000, 1300}
}

TEST(Memory, UsedIsTotalLessAvailable) {
  const auto m = hm::ParseMemInfo(
      "MemTotal:        8388608 kB\nMemFree:         1000000 kB\nMemAvailable:    4718592 kB\n"
      "SwapTotal:       2097152 kB\nSwapFree:        1048576 kB\n");
  EXPECT_EQ(m.total, 8ull << 30);
  EXPECT_EQ(m.available, 4718592ull * 1024);
  // The kB figures count 1024 bytes each. 8388608 - 4718592 = 3670016 kB, which is 3.5 GiB, and
  // 3.5 of 8 GiB is 43.75 percent.
  EXPECT_EQ(m.used, (3ull << 30) + (512ull << 20));
  EXPECT_DOUBLE_EQ(m.used_percent, 43.75);
  EXPECT_EQ(m.swap_total, 2ull << 30);
  EXPECT_EQ(m.swap_free, 1ull << 30);
}

TEST(Memory, AbsentKeysReadAsZeroAndOldKernelsEstimateAvailable) {
  const auto empty = hm::ParseMemInfo("");
  EXPECT_EQ(empty.total, 0u);
  EXPECT_EQ(empty.used, 0u);
  EXPECT_EQ(empty.used_percent, 0);
  // Without MemAvailable the estimate is free plus buffers plus cached: 100 + 50 + 250 = 400 kB,
  // leaving 600 kB used.
  const auto old = hm::ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n");
  EXPECT_EQ(old.available, 400u * 1024);
  EXPECT_EQ(old.used, 600u * 1024);
  EXPECT_EQ(old.swap_total, 0u);
}

TEST(Disk, UsedAndPercentLeaveTheReservedBlocksOut) {
  struct statvfs fs {};
  fs.f_frsize = 4096;
  fs.f_bsize = 4096;
  fs.f_blocks = 1000;
  fs.f_bfree = 300;  // 50 of them kept for root
  fs.f_bavail = 250;
  const auto d = hm::DiskFromStatvfs(fs);
  EXPECT_EQ(d.total, 1000u * 4096);
  EXPECT_EQ(d.used, 700u * 4096);
  EXPECT_EQ(d.free, 250u * 4096);
  // The base is used plus what ordinary users may still take, 700 + 250 = 950 blocks, not all
  // 1000. The disk thus reads as 100 percent full once ordinary users have no space left.
  EXPECT_NEAR(d.used_percent, 700.0 / 950 * 100, 1e-9);

  // With no blocks at all the base is zero, and the share must still be 0 rather than NaN.
  fs = {};
  EXPECT_EQ(hm::DiskFromStatvfs(fs).used_percent, 0);
  // A path that cannot be queried gives zero figures instead of an error.
  EXPECT_EQ(hm::ReadDisk("/no/such/folder").total, 0u);
  EXPECT_GT(hm::ReadDisk("/").total, 0u);
}

TEST(NetDev, CountersOfEveryReadableLine) {
  const auto n = hm::ParseNetDev(kNetDev);
  // Only lo, eth0 and wlo1 count. The line named short has a colon but just three numbers, so it
  // is dropped without ending the parse.
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].name, "lo");
  EXPECT_EQ(n[1].name, "eth0");
  EXPECT_EQ(n[1].bytes_recv, 123456789u);
  EXPECT_EQ(n[1].bytes_sent, 987654321u);
  EXPECT_EQ(n[2].name, "wlo1");
  EXPECT_EQ(n[2].bytes_recv, 5000u);
  EXPECT_EQ(n[2].bytes_sent, 6000u);
  EXPECT_TRUE(hm::ParseNetDev("").empty());
  // This reads the machine running the test, so it needs network counters that can be read there.
  EXPECT_TRUE(hm::ReadNetDev().has_value());
}

TEST(Host, ThreadsNameAndAddress) {
  EXPECT_EQ(hm::ParseThreads("Name:\tbrandel\nThreads:\t17\n"), 17);
  // Text without a thread count answers 1, since a running process has at least one thread.
  EXPECT_EQ(hm::ParseThreads(""), 1);
  EXPECT_GE(hm::ProcessThreads(), 1);
  EXPECT_FALSE(hm::HostName().empty());
  const std::string ip = hm::FirstIPv4();
  // An empty answer is accepted, as a host may have no address besides loopback; a loopback
  // address itself must not be returned.
  if (!ip.empty()) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &a), 1) << ip;
    EXPECT_FALSE(ip.starts_with("127.")) << ip;
  }
}
