/*
 * Compares version texts by turning each into a list of numbers and comparing the lists from the
 * left. Both sides go through the same normalising step, so differences in "v" or in "-" against
 * "." vanish before any comparison.
 */
#include "platform/version/version.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::version {

namespace {

// A part that does not read whole as a decimal number, or does not fit,
// counts as 0 like any other text.
uint64_t part_value(std::string_view part) {
  // from_chars accepts no leading '+', so one is removed first: "+5" reads as 5.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The end check rejects partial reads: "1rc" stops after the 1 and counts as 0.
  if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

std::vector<uint64_t> parts_of(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char ch : text) {
    if (ch == 'v' || ch == 'V') continue;
    plain += ch == '-' ? '.' : ch;
  }
  std::vector<uint64_t> parts;
  std::string_view rest = plain;
  for (;;) {
    const size_t dot = rest.find('.');
    // Runs at least once, so an empty text gives the single part 0 and equals "0".
    parts.push_back(part_value(rest.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

int Compare(std::string_view a, std::string_view b) {
  const std::vector<uint64_t> pa = parts_of(a), pb = parts_of(b);
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

}  // namespace platform::version
