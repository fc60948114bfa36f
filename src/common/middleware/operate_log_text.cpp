// The operation log's texts, apart from its middleware: they depend on the
// JSON and percent codecs only, so the fuzz target of the masking builds
// them alone.
#include <algorithm>
#include <boost/json.hpp>
#include <cstdint>
#include <vector>

#include "common/middleware/operate_log.h"
#include "platform/http/percent.h"
#include "platform/json/json.h"
#include "platform/json/record.h"

namespace common::middleware {

namespace rec = platform::record;

namespace {

constexpr std::string_view kMask = "******";

// The one test of which values the log keeps out: names compared without
// regard to case, as the binder matches keys.
bool masked_name(std::string_view name) {
  return rec::iequals(name, "password") || rec::iequals(name, "oldPassword") || rec::iequals(name, "newPassword");
}

// A member name as the binder reads it, its escapes decoded: "pass\u0077ord"
// binds as "password".
bool masked_member(std::string_view raw) {
  if (raw.find('\\') == std::string_view::npos) return masked_name(raw);
  boost::system::error_code ec;
  const boost::json::value name = boost::json::parse("\"" + std::string(raw) + "\"", ec);
  return !ec && name.is_string() && masked_name(name.get_string());
}

// Where a masked value lies in a text: [begin, end), written as the mask,
// in quotes where it was a JSON value.
struct Hidden {
  size_t begin, end;
  bool quoted;
};

// Finds the value of every member "name": value whose name masks. It reads
// the text as JSON tokens without parsing it: a body cut short, nested
// deeper than any parser goes, holding more values than the binder takes or
// broken anywhere is masked member by member, and valid JSON has only its
// masked values found.
class MemberValues {
 public:
  explicit MemberValues(std::string_view s) : s_(s) {}
  void Find(std::vector<Hidden>& found) {
    while (i_ < s_.size()) {
      if (s_[i_] != '"') {
        ++i_;
        continue;
      }
      const std::string_view name = string_token();
      const size_t colon = colon_at();
      if (colon == std::string_view::npos || !masked_member(name)) continue;
      i_ = colon + 1;
      while (i_ < s_.size() && is_ws(s_[i_])) ++i_;
      const size_t start = i_;
      value();
      if (i_ > start) found.push_back({start, i_, true});  // else no value to hide
    }
  }

 private:
  static bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // The raw text of a string token, quotes excluded; an unclosed one runs
  // to the end.
  std::string_view string_token() {
    const size_t start = ++i_;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    i_ = std::min(i_, s_.size());
    const std::string_view token = s_.substr(start, i_ - start);
    if (i_ < s_.size()) ++i_;
    return token;
  }
  // Past one value: a string, a list or object up to its closing bracket
  // (or the end, when it has none), or a bare word up to what ends it. A
  // word ends before a quote or an opening bracket too, and what is glued
  // to a value (broken JSON such as `0{"a"` or `ab"cd"`) is read as more of
  // it, but for a member's name: read on through, the word would take a
  // quote and leave every string after it read inside out, a name as a
  // value and its value as text.
  void value() {
    for (bool first = true; i_ < s_.size(); first = false) {
      const char ch = s_[i_];
      if (ch == '"') {
        const size_t start = i_;
        string_token();
        if (!first && colon_at() != std::string_view::npos) return void(i_ = start);
      } else if (ch == '{' || ch == '[') {
        container();
      } else {
        while (i_ < s_.size() && !ends_word(s_[i_])) ++i_;
      }
      if (i_ >= s_.size() || ends_value(s_[i_])) return;
    }
  }
  // Where the colon that makes the string just read a member's name is;
  // npos when none follows it.
  size_t colon_at() const {
    size_t at = i_;
    while (at < s_.size() && is_ws(s_[at])) ++at;
    return at < s_.size() && s_[at] == ':' ? at : std::string_view::npos;
  }
  void container() {
    size_t depth = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '"') {
        string_token();
        continue;
      }
      ++i_;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return;
    }
  }
  static bool ends_value(char c) { return c == ',' || c == '}' || c == ']' || c == ':' || is_ws(c); }
  static bool ends_word(char c) { return (ends_value(c) && c != ':') || c == '"' || c == '{' || c == '['; }

  std::string_view s_;
  size_t i_ = 0;
};

// A pair's decoded name; a name with a bad escape is compared as sent.
void decoded_name(std::string_view in, std::string& out) {
  if (!platform::http::PercentDecode(in, out, true)) out.assign(in);
}

bool looks_like_form(std::string_view body) {
  if (body.find('=') == std::string_view::npos) return false;
  for (unsigned char c : body)
    if (c < 0x21 || c == '"' || c == '{' || c == '[') return false;
  return true;
}

// The value of each pair "name=value" (pairs joined by "&": a form body or
// a query) whose decoded name `masked` picks; an empty one too, so that the
// record does not tell it was empty.
template <class Masked>
void pair_values(std::string_view text, Masked masked, std::vector<Hidden>& found) {
  std::string name;
  for (size_t begin = 0; begin <= text.size();) {
    const size_t amp = std::min(text.find('&', begin), text.size());
    const std::string_view pair = text.substr(begin, amp - begin);
    const size_t eq = pair.find('=');
    decoded_name(pair.substr(0, eq), name);
    if (eq != std::string_view::npos && masked(name)) found.push_back({begin + eq + 1, amp, false});
    begin = amp + 1;
  }
}

// The text with each run of hidden values (they may overlap) replaced by
// the mask, of at most `limit` bytes. The values are found in the whole
// text as sent: a cut never ends inside one, and a form's pairs and its
// JSON members are each read as they came, neither through the other's
// masks (a mask that took a quote would turn the other reading inside out).
std::string with_hidden(std::string_view text, std::vector<Hidden> hidden, size_t limit) {
  std::sort(hidden.begin(), hidden.end(), [](const Hidden& a, const Hidden& b) { return a.begin < b.begin; });
  std::string out;
  auto emit = [&](std::string_view part) { out.append(part.substr(0, limit - std::min(limit, out.size()))); };
  size_t copied = 0;
  for (size_t k = 0; k < hidden.size();) {
    const Hidden& first = hidden[k];
    size_t end = first.end;
    for (++k; k < hidden.size() && hidden[k].begin < end; ++k) end = std::max(end, hidden[k].end);
    emit(text.substr(copied, first.begin - copied));
    if (first.quoted) emit("\"");
    emit(kMask);
    if (first.quoted) emit("\"");
    copied = end;
  }
  emit(text.substr(copied));
  return out;
}

// The body masked, of at most `limit` bytes. A form body (by its shape, or
// whatever its shape when its type makes the binder read it as one) has its
// pairs masked; every body has its members.
std::string mask_body(std::string_view body, std::string_view content_type, size_t limit) {
  std::vector<Hidden> hidden;
  if (content_type == "application/x-www-form-urlencoded" || looks_like_form(body))
    pair_values(body, masked_name, hidden);
  MemberValues(body).Find(hidden);
  return with_hidden(body, std::move(hidden), limit);
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

std::string fraction_text(double v) {
  std::string out;
  platform::json::append_double(v, out);
  return out;
}

}  // namespace

std::string MaskBody(std::string_view body, std::string_view content_type) {
  return mask_body(body, content_type, std::string_view::npos);
}

std::string RecordedBody(std::string_view body, std::string_view content_type) {
  if (content_type.starts_with("multipart/"))
    return "<" + std::string(content_type) + " body, " + std::to_string(body.size()) + " bytes>";
  if (!valid_utf8(body)) return "<binary body, " + std::to_string(body.size()) + " bytes>";
  // Masked before it is cut: a cut JSON text no longer reads as JSON. The
  // few bytes over the bound let the cut find a character boundary.
  return std::string(rec::cut_to_bytes(mask_body(body, content_type, kMaxRecordedBytes + 8), kMaxRecordedBytes));
}

std::string MaskUri(std::string_view uri) {
  const size_t q = uri.find('?');
  if (q == std::string_view::npos) return std::string(uri);
  const std::string_view query = uri.substr(q + 1);
  std::vector<Hidden> hidden;
  const auto secret = [](const std::string& name) { return name == "token" || masked_name(name); };
  pair_values(query, secret, hidden);
  return std::string(uri.substr(0, q + 1)) + with_hidden(query, std::move(hidden), std::string_view::npos);
}

std::string CutToChars(std::string_view text, size_t max_chars) {
  return std::string(rec::cut_to_chars(text, max_chars));
}

std::string DurationText(std::chrono::nanoseconds d) {
  const int64_t ns = d.count();
  if (ns == 0) return "0s";
  const bool negative = ns < 0;
  const uint64_t u = negative ? static_cast<uint64_t>(-(ns + 1)) + 1 : static_cast<uint64_t>(ns);
  std::string out = negative ? "-" : "";
  if (u < 1000) return out + std::to_string(u) + "ns";
  if (u < 1000000) return out + fraction_text(static_cast<double>(u) / 1e3) + "µs";
  if (u < 1000000000) return out + fraction_text(static_cast<double>(u) / 1e6) + "ms";
  const uint64_t hours = u / 3600000000000ULL;
  const uint64_t minutes = u / 60000000000ULL % 60;
  const uint64_t rest = u % 60000000000ULL;
  if (hours) out += std::to_string(hours) + "h";
  if (hours || minutes) out += std::to_string(minutes) + "m";
  // Seconds with their fraction written from integers: no rounding of 1e-9 steps.
  std::string secs = std::to_string(rest / 1000000000ULL);
  if (const uint64_t frac = rest % 1000000000ULL) {
    std::string f = std::to_string(frac);
    f.insert(0, 9 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    secs += "." + f;
  }
  return out + secs + "s";
}

}  // namespace common::middleware
