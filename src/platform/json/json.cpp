/*
 * Writes JSON values as text, compact or indented, and parses text with errors that give a
 * position. Both writers walk the value recursively and share the same leaf functions: strings go
 * through append_string and doubles through append_double, so the two layouts differ only in white
 * space. Output is appended to one string passed down the calls. Recursion goes one level deeper
 * for each level of nesting.
 */
#include "platform/json/json.h"

#include <charconv>
#include <cmath>

namespace platform::json {

namespace {
// Length of the valid UTF-8 sequence at s[i], 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8_length(std::string_view s, size_t i) {
  // The casts matter: with a signed char, bytes from 0x80 up would be negative and fail the range
  // tests.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto continuation = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
  const unsigned char c = byte(i);
  const size_t left = s.size() - i;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. A continuation byte
  // in first place matches no range and ends at 0. Example: C3 A9 gives 2, a lone C3 gives 0.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && continuation(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !continuation(i + 1) || !continuation(i + 2)) return 0;
    if (c == 0xE0 && byte(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && byte(i + 1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    if (c == 0xF0 && byte(i + 1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && byte(i + 1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

void write_compact(const boost::json::value& v, std::string& out) {
  switch (v.kind()) {
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& kv : v.get_object()) {
        if (!first) out += ',';
        first = false;
        append_string(kv.key(), out);
        out += ':';
        write_compact(kv.value(), out);
      }
      out += '}';
      return;
    }
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.get_array()) {
        if (!first) out += ',';
        first = false;
        write_compact(e, out);
      }
      out += ']';
      return;
    }
    case boost::json::kind::string:
      return append_string(v.get_string(), out);
    case boost::json::kind::double_:
      return append_double(v.get_double(), out);
    case boost::json::kind::int64: {
      // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
      // room.
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.get_int64());
      out.append(buf, r.ptr);
      return;
    }
    case boost::json::kind::uint64: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.get_uint64());
      out.append(buf, r.ptr);
      return;
    }
    case boost::json::kind::bool_:
      out += v.get_bool() ? "true" : "false";
      return;
    case boost::json::kind::null:
      out += "null";
      return;
  }
}

void write(const boost::json::value& v, int indent, int depth, std::string& out) {
  // `indent` must not be negative: the product is cast to an unsigned count. With 0, lines still
  // break but start at the margin.
  const auto pad = [&](int d) { out.append(static_cast<size_t>(indent * d), ' '); };
  if (v.is_object()) {
    const auto& o = v.get_object();
    // Empty objects and arrays stay on one line instead of opening an empty block.
    if (o.empty()) return void(out += "{}");
    out += "{\n";
    bool first = true;
    for (const auto& kv : o) {
      if (!first) out += ",\n";
      first = false;
      pad(depth + 1);
      append_string(kv.key(), out);
      out += ": ";
      write(kv.value(), indent, depth + 1, out);
    }
    out += '\n';
    // The closing bracket stands one level left of the members, in line with the row that opened
    // it.
    pad(depth);
    out += '}';
  } else if (v.is_array()) {
    const auto& a = v.get_array();
    if (a.empty()) return void(out += "[]");
    out += "[\n";
    for (size_t i = 0; i < a.size(); ++i) {
      if (i) out += ",\n";
      pad(depth + 1);
      write(a[i], indent, depth + 1, out);
    }
    out += '\n';
    pad(depth);
    out += ']';
  } else {
    write_compact(v, out);
  }
}
}  // namespace

std::string serialize(const boost::json::value& v) {
  std::string out;
  write_compact(v, out);
  return out;
}

void append_double(double d, std::string& out) {
  if (!std::isfinite(d)) return void(out += "null");
  // Plain digits up to 1e21 (as people and JavaScript write them), the
  // exponent form beyond and for very small magnitudes.
  const double a = std::fabs(d);
  char buf[64];
  // Zero is tested apart because it is below 1e-6 yet should read "0". So 1e20 is written as 21
  // digits, 1e21 as "1e+21" and 1e-7 as "1e-07".
  auto fmt = (a != 0 && (a >= 1e21 || a < 1e-6)) ? std::chars_format::scientific : std::chars_format::fixed;
  auto r = std::to_chars(buf, buf + sizeof buf, d, fmt);
  if (r.ec != std::errc{}) r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, r.ptr);
}

std::string_view short_escape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
  }
  return {};
}

void append_string(std::string_view s, std::string& out, StringEscapes escapes) {
  out += '"';
  append_escaped(s, out, escapes);
  out += '"';
}

// `run` marks the start of text that needs no change and is not yet written. Clean characters only
// move `i`; one that needs an escape first flushes the stretch before it. For a"b that writes a,
// then \", and the final append adds b.
void append_escaped(std::string_view s, std::string& out, StringEscapes escapes) {
  static constexpr char hex[] = "0123456789abcdef";
  size_t run = 0;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // A valid sequence is skipped whole, so its later bytes are never judged on their own.
      if (const size_t n = utf8_length(s, i)) {
        i += n;
        continue;
      }
    } else if (c >= 0x20 && c != '"' && c != '\\' && !(escapes.markup && (c == '<' || c == '>' || c == '&'))) {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (const std::string_view e = short_escape(c); !e.empty())
      out += e;
    else if (c >= 0x80)
      out += "\\ufffd";
    else
      out += "\\u00", out += hex[c >> 4], out += hex[c & 15];
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
}

std::string pretty(const boost::json::value& v, int indent) {
  std::string out;
  write(v, indent, 0, out);
  return out;
}

std::string line_column(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n')
      ++line, column = 1;
    else
      ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

Result<boost::json::value> parse(std::string_view text) {
  boost::json::stream_parser p;
  boost::system::error_code ec;
  const size_t used = p.write_some(text.data(), text.size(), ec);
  // Only finish can tell that the text broke off, as in "[1,", or that a top-level number is
  // complete. `used` then equals the text's length, so the error points at its end.
  if (!ec) p.finish(ec);
  if (!ec) return p.release();
  return std::unexpected("json: " + ec.message() + " at " + line_column(text, used));
}

}  // namespace platform::json
