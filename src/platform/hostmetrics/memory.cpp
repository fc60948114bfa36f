/*
 * The lines of /proc/meminfo are gathered into a map first, so their order does not matter and a
 * missing key counts as 0.
 */
#include <map>

#include "platform/hostmetrics/hostmetrics.h"
#include "platform/hostmetrics/text.h"

namespace platform::hostmetrics {

Memory ParseMemInfo(std::string_view body) {
  std::map<std::string_view, uint64_t> kb;
  text::for_each_line(body, [&](std::string_view line) {
    auto [key, value] = text::key_value(line);
    // The keys are views into body, so the map must not outlive it; number stops at the blank
    // before "kB".
    if (!key.empty()) kb[key] = text::number<uint64_t>(value);  // "16318704 kB"
  });
  const auto bytes = [&](std::string_view key) -> uint64_t {
    auto it = kb.find(key);
    return it == kb.end() ? 0 : it->second * 1024;
  };
  Memory m;
  m.total = bytes("MemTotal");
  // Kernels before 3.14 have no MemAvailable: estimate it as the kernel did.
  m.available =
      kb.contains("MemAvailable") ? bytes("MemAvailable") : bytes("MemFree") + bytes("Buffers") + bytes("Cached");
  // Keeps the unsigned subtraction below from wrapping, and makes used 0 when MemTotal is missing.
  if (m.available > m.total) m.available = m.total;
  m.used = m.total - m.available;
  m.used_percent = m.total ? static_cast<double>(m.used) / static_cast<double>(m.total) * 100 : 0;
  m.swap_total = bytes("SwapTotal");
  m.swap_free = bytes("SwapFree");
  return m;
}

Memory ReadMemory() { return ParseMemInfo(ReadFile("/proc/meminfo").value_or("")); }

}  // namespace platform::hostmetrics
