/*
 * Helpers for mapping JSON objects onto records: deriving and finding key names, cutting text
 * without splitting a UTF-8 character, and reading one JSON value into a typed variable. The
 * readers in detail take a value of the fitting kind directly; with `weak` set they also convert
 * other kinds, text going through the text_ functions. Each stores its result in `out` and returns
 * success or a reason, so `out` counts only on success. Reasons name kinds and sizes, not the
 * value itself.
 */
#include "platform/json/record.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/json/json.h"

namespace platform::record {

std::string snake_case(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (std::isupper(static_cast<unsigned char>(c))) {
      // A new word starts at an upper-case letter that follows a lower-case
      // letter or digit, or that ends a run of capitals ("DBName" -> db_name).
      const bool after_lower = i > 0 && (std::islower(static_cast<unsigned char>(name[i - 1])) ||
                                         std::isdigit(static_cast<unsigned char>(name[i - 1])));
      const bool ends_run = i > 0 && std::isupper(static_cast<unsigned char>(name[i - 1])) && i + 1 < name.size() &&
                            std::islower(static_cast<unsigned char>(name[i + 1]));
      if (!out.empty() && (after_lower || ends_run)) out.push_back('_');
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {
// Bytes of the form 10xxxxxx, which continue a UTF-8 character and never start one.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) >> 6) == 2; }
}  // namespace

// Counts code points: each step takes one byte and the continuation bytes behind it, so the cut
// falls between characters. The result is a view into `text` and lives no longer than it.
std::string_view cut_to_chars(std::string_view text, size_t max_chars) {
  size_t chars = 0, i = 0;
  while (i < text.size() && chars < max_chars) {
    ++i;
    while (i < text.size() && continuation_byte(text[i])) ++i;
    ++chars;
  }
  return text.substr(0, i);
}

std::string_view cut_to_bytes(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[n] is the first byte dropped and exists because the text is longer than the limit. While
  // it continues a character, the cut would split that character, so it moves back. "aé" is 61 C3
  // A9: a limit of 2 lands on A9, steps back to C3 and leaves "a".
  size_t n = max_bytes;
  while (n > 0 && continuation_byte(text[n])) --n;
  return text.substr(0, n);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An exact match wins wherever it stands; only then does the first match in any case count. With
// {"ID":1,"id":2}, "id" finds 2 and "Id" finds 1. The pointer leads into `object` and is null when
// nothing matches.
const boost::json::value* find_key(const boost::json::object& object, std::string_view key) {
  if (auto it = object.find(key); it != object.end()) return &it->value();
  for (const auto& kv : object)
    if (iequals(kv.key(), key)) return &kv.value();
  return nullptr;
}

namespace detail {
namespace {
// Gives texts such as "expected a number, got text".
std::unexpected<Error> mismatch(const char* want, const boost::json::value& v) {
  const char* got = v.is_string()   ? "text"
                    : v.is_bool()   ? "switch"
                    : v.is_number() ? "number"
                    : v.is_array()  ? "list"
                    : v.is_object() ? "object"
                                    : "null";
  return Fault(std::string("expected ") + want + ", got " + got);
}

template <class N>
ReadResult parse_number(std::string_view t, N& out) {
  const char* end = t.data() + t.size();
  // from_chars skips no blanks and stops at the first character that does not fit, so the whole
  // text is used only if p reaches the end. "12x" fails although `out` already holds 12.
  auto [p, ec] = std::from_chars(t.data(), end, out);
  if (ec == std::errc::result_out_of_range) return std::unexpected("number out of range");
  if (ec != std::errc() || p != end || t.empty()) return std::unexpected("not a number: invalid syntax");
  return {};
}
}  // namespace

namespace {
// A "+" the number reader does not take; it must be followed by a digit,
// so that "+-1" is no number.
bool drop_plus(std::string_view& t) {
  // Text without a plus passes unchanged, empty text included; parse_number refuses the latter.
  if (t.empty() || t.front() != '+') return true;
  t.remove_prefix(1);
  return !t.empty() && std::isdigit(static_cast<unsigned char>(t.front()));
}
}  // namespace

ReadResult text_int(std::string_view t, int64_t& out) {
  if (!drop_plus(t)) return std::unexpected("not a number: invalid syntax");
  return parse_number(t, out);
}
ReadResult text_uint(std::string_view t, uint64_t& out) {
  if (!drop_plus(t)) return std::unexpected("not a number: invalid syntax");
  return parse_number(t, out);
}
// The text goes on as it stands, so "1e3" reads as 1000 and a leading "+" fails.
ReadResult text_double(std::string_view t, double& out) { return parse_number(t, out); }
// Only these spellings count: "yes" or "tRUE" is an error, not false.
ReadResult text_bool(std::string_view t, bool& out) {
  static constexpr std::string_view yes[] = {"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::string_view no[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (auto y : yes)
    if (t == y) return out = true, ReadResult{};
  for (auto n : no)
    if (t == n) return out = false, ReadResult{};
  return std::unexpected("not a switch: invalid syntax");
}

ReadResult read_int(const boost::json::value& v, int64_t& out, bool weak) {
  if (v.is_int64()) return out = v.get_int64(), ReadResult{};
  if (v.is_uint64()) {
    // Past this check the value fits int64_t, so the cast keeps it.
    if (v.get_uint64() > static_cast<uint64_t>(INT64_MAX)) return std::unexpected("number out of range");
    return out = static_cast<int64_t>(v.get_uint64()), ReadResult{};
  }
  if (v.is_double()) {
    const double d = v.get_double();
    // The bound lies just under 2^63 (about 9.223e18), so the cast below is defined. NaN fails the
    // first test, as it equals nothing, and infinity the second. 3.0 reads as 3, 3.5 is refused.
    if (d != std::trunc(d) || std::fabs(d) > 9.2e18) return std::unexpected("expected a whole number");
    return out = static_cast<int64_t>(d), ReadResult{};
  }
  if (weak && v.is_string()) return text_int(v.get_string(), out);
  if (weak && v.is_bool()) return out = v.get_bool() ? 1 : 0, ReadResult{};
  if (weak && v.is_null()) return out = 0, ReadResult{};
  return mismatch("a number", v);
}

ReadResult read_uint(const boost::json::value& v, uint64_t& out, bool weak) {
  if (v.is_uint64()) return out = v.get_uint64(), ReadResult{};
  if (v.is_int64()) {
    if (v.get_int64() < 0) return std::unexpected("number out of range");
    return out = static_cast<uint64_t>(v.get_int64()), ReadResult{};
  }
  if (v.is_double()) {
    const double d = v.get_double();
    // 1.8e19 lies just under 2^64 (about 1.845e19), which keeps the cast below defined.
    if (d != std::trunc(d) || d < 0 || d > 1.8e19) return std::unexpected("number out of range");
    return out = static_cast<uint64_t>(d), ReadResult{};
  }
  if (weak && v.is_string()) return text_uint(v.get_string(), out);
  if (weak && v.is_bool()) return out = v.get_bool() ? 1 : 0, ReadResult{};
  if (weak && v.is_null()) return out = 0, ReadResult{};
  return mismatch("a number", v);
}

ReadResult read_double(const boost::json::value& v, double& out, bool weak) {
  // Takes all three number kinds; a whole number beyond 2^53 may be rounded to the nearest double.
  if (v.is_number()) return out = v.to_number<double>(), ReadResult{};
  if (weak && v.is_string()) return text_double(v.get_string(), out);
  return mismatch("a number", v);
}

ReadResult read_bool(const boost::json::value& v, bool& out, bool weak) {
  if (v.is_bool()) return out = v.get_bool(), ReadResult{};
  if (weak && v.is_string()) {
    // Handled here because text_bool refuses empty text.
    if (v.get_string().empty()) return out = false, ReadResult{};
    return text_bool(v.get_string(), out);
  }
  // Any number but zero is true, 0.5 as well.
  if (weak && v.is_number()) return out = v.to_number<double>() != 0, ReadResult{};
  if (weak && v.is_null()) return out = false, ReadResult{};
  return mismatch("a switch", v);
}

ReadResult read_string(const boost::json::value& v, std::string& out, bool weak) {
  if (v.is_string()) return out = std::string(v.get_string()), ReadResult{};
  if (weak) {
    // "1" and "0" are spellings that text_bool reads back, and text_int too.
    if (v.is_bool()) return out = v.get_bool() ? "1" : "0", ReadResult{};
    if (v.is_int64()) return out = std::to_string(v.get_int64()), ReadResult{};
    if (v.is_uint64()) return out = std::to_string(v.get_uint64()), ReadResult{};
    // append_double adds to what is there, so the old content must go first. 30.0 becomes "30".
    if (v.is_double()) return out.clear(), platform::json::append_double(v.get_double(), out), ReadResult{};
    if (v.is_null()) return out.clear(), ReadResult{};
  }
  return mismatch("a text", v);
}

ReadResult read_time(const boost::json::value& v, Time& out) {
  // Null resets the time to its default value, with no weak mode needed.
  if (v.is_null()) return out = Time{}, ReadResult{};
  if (!v.is_string()) return mismatch("a time", v);
  auto t = Time::parse(v.get_string());
  // Gives only the length of the text, so its content stays out of messages.
  if (!t) return std::unexpected("not a time: " + std::to_string(v.get_string().size()) + " bytes");
  out = *t;
  return {};
}
}  // namespace detail

}  // namespace platform::record
