// Fuzz target of what the operation log keeps of a request: the masking of
// password values in bodies (RecordedBody, MaskBody) and URIs (MaskUri).
//
// Input: a byte of mode, a byte of content type, then the mode's bytes.
//   mode % 3 == 0 (raw): the rest is the body, and the query of a URI.
//     Valid JSON without a password member must come out byte for byte.
//   mode % 3 == 1 (JSON): the bytes build a token stream, valid or not,
//     around one member whose name is a password name in some spelling
//     (case, \u escapes) and whose value holds kSecret (a string, a bare
//     word, a list or object, a string cut short by the body's end).
//   mode % 3 == 2 (form): likewise pairs around one password pair (case,
//     percent escapes) whose value holds kSecret.
// In the last two, kSecret must not be in what the log keeps. A byte of
// the set-up may put some 64 KiB in front, so that the cut of a long body
// falls around the member.
//
// Besides crashes, sanitizer reports and hangs, it fails (printing the
// body and what came out) when a promise breaks.
#include <boost/json/basic_parser_impl.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/middleware/operate_log.h"
#include "platform/json/record.h"

namespace {

namespace mw = common::middleware;

// Its first letter is in it once, so no two copies overlap and none starts
// inside the one placed: a body holds it as often as it is placed.
constexpr std::string_view kSecret = "Mk7Secret9";
constexpr std::string_view kNames[] = {"password", "oldPassword", "newPassword"};
constexpr std::string_view kTypes[] = {"application/json", "", "application/x-www-form-urlencoded", "text/plain",
                                       "multipart/form-data"};
constexpr std::string_view kForm = "application/x-www-form-urlencoded";
constexpr char kHex[] = "0123456789abcdef0123456789ABCDEF";

// The fuzzer's bytes, read one at a time; zeros once they run out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::string_view rest() {
    const std::string_view r(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    at_ = size_;
    return r;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A text to print, with the padding's run of "x" shortened.
std::string shown(std::string_view text) {
  const std::size_t run = text.find(std::string(64, 'x'));
  if (run == std::string_view::npos) return std::string(text);
  const std::size_t end = text.find_first_not_of('x', run);
  const std::size_t n = (end == std::string_view::npos ? text.size() : end) - run;
  return std::string(text.substr(0, run)) + "<" + std::to_string(n) + " x>" + std::string(text.substr(run + n));
}

[[noreturn]] void fail(const char* promise, std::string_view type, std::string_view body, std::string_view out) {
  std::fprintf(stderr, "broken: %s\ncontent type: %.*s\nbody: %s\nout: %s\n", promise, static_cast<int>(type.size()),
               type.data(), shown(body).c_str(), shown(out).c_str());
  std::abort();
}

// ------------------------------------------------------------------ raw mode

// Reads a text as JSON and notes whether any member, at any depth and
// duplicates included, has a password name once decoded.
struct KeyWatch {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  std::string key;
  bool password = false;
  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_object_begin(boost::system::error_code&) { return true; }
  bool on_object_end(std::size_t, boost::system::error_code&) { return true; }
  bool on_array_begin(boost::system::error_code&) { return true; }
  bool on_array_end(std::size_t, boost::system::error_code&) { return true; }
  bool on_key_part(std::string_view s, std::size_t, boost::system::error_code&) {
    key.append(s);
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::system::error_code&) {
    key.append(s);
    for (auto name : kNames) password = password || platform::record::iequals(key, name);
    key.clear();
    return true;
  }
  bool on_string_part(std::string_view, std::size_t, boost::system::error_code&) { return true; }
  bool on_string(std::string_view, std::size_t, boost::system::error_code&) { return true; }
  bool on_number_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_int64(std::int64_t, std::string_view, boost::system::error_code&) { return true; }
  bool on_uint64(std::uint64_t, std::string_view, boost::system::error_code&) { return true; }
  bool on_double(double, std::string_view, boost::system::error_code&) { return true; }
  bool on_bool(bool, boost::system::error_code&) { return true; }
  bool on_null(boost::system::error_code&) { return true; }
  bool on_comment_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_comment(std::string_view, boost::system::error_code&) { return true; }
};

// True when `text` is one valid JSON text without a password member.
bool json_without_passwords(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = std::size_t(-1);
  boost::json::basic_parser<KeyWatch> parser(options);
  boost::system::error_code ec;
  const std::size_t n = parser.write_some(false, text.data(), text.size(), ec);
  return !ec && n == text.size() && parser.done() && !parser.handler().password;
}

void raw(std::string_view type, std::string_view body) {
  (void)mw::MaskUri("/api/v1/x?" + std::string(body));
  const std::string masked = mw::MaskBody(body, type);
  const std::string recorded = mw::RecordedBody(body, type);
  if (recorded.size() > mw::kMaxRecordedBytes) fail("recorded body bounded", type, body, recorded);
  if (type == kForm || !json_without_passwords(body)) return;
  if (masked != body) fail("JSON without passwords unchanged", type, body, masked);
  if (body.size() <= mw::kMaxRecordedBytes && !type.starts_with("multipart/") && recorded != body)
    fail("JSON without passwords recorded unchanged", type, body, recorded);
}

// ----------------------------------------------------------------- JSON mode

void json_ws(Input& in, std::string& out) {
  for (std::uint8_t b = in.byte(); b & 1; b >>= 2) out += " \t\n\r"[(b >> 1) & 3];
}

// A string's contents: raw bytes where JSON allows them, escapes (valid or
// not, never one that takes the closing quote) elsewhere and now and then.
void json_chars(Input& in, std::string& out) {
  for (int n = in.byte() % 24; n > 0 && !in.empty(); --n) {
    const std::uint8_t b = in.byte();
    if (b >= 0x20 && b != '"' && b != '\\' && (b & 7) != 7) {
      out += static_cast<char>(b);
      continue;
    }
    switch (b % 5) {
      case 0:
        out += "\\\"";
        break;
      case 1:
        out += "\\\\";
        break;
      case 2:
        out += "\\n";
        break;
      case 3:
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[(b & 15) + (b & 16)];
        break;
      default:
        out += '\\';
        out += static_cast<char>(b >= 0x20 && b != '"' && b != '\\' ? b : 'q');  // what no parser takes
    }
  }
}

void json_string(Input& in, std::string& out) {
  out += '"';
  json_chars(in, out);
  out += '"';
}

void json_scalar(Input& in, std::string& out) {
  static constexpr std::string_view kScalars[] = {"0", "-1.5e3", "true", "false", "null", "12", "tru", "0x1f"};
  out += kScalars[in.byte() % 8];
}

// A password name as a client may spell it: any case, any letter escaped
// (`escape` and two hex digits, of either case).
void password_name(Input& in, std::string& out, std::string_view escape) {
  for (char c : kNames[in.byte() % 3]) {
    const std::uint8_t b = in.byte();
    if (b & 1) c = static_cast<char>(c ^ 0x20);  // the other case
    if (b & 2) {
      out += escape;
      out += kHex[(c >> 4) + (b & 16)];
      out += kHex[(c & 15) + (b & 16)];
    } else {
      out += c;
    }
  }
}

void json_password_name(Input& in, std::string& out) {
  out += '"';
  password_name(in, out, "\\u00");
  out += '"';
}

// A run of tokens whose strings are whole, so the masker's reading of them
// is the parser's. Brackets come one by one (any balance) unless
// `balanced`, when they come in nested pairs. A member's name may be a
// password name: its value follows, as the masker expects one to.
void json_filler(Input& in, std::string& out, int depth, bool balanced) {
  for (int n = in.byte() % 16; n > 0 && !in.empty(); --n) {
    const std::uint8_t b = in.byte();
    switch (b % 10) {
      case 0:
      case 1:
        if (!balanced) {
          out += "{}[]"[b >> 6];
        } else if (depth < 8) {
          out += (b & 16) ? '{' : '[';
          json_filler(in, out, depth + 1, true);
          out += (b & 32) ? '}' : ']';
        }
        break;
      case 2:
        out += ',';
        break;
      case 3:
        json_ws(in, out);
        break;
      case 4:
      case 5:
        json_string(in, out);
        break;
      case 6:
        json_scalar(in, out);
        break;
      default:  // a member
        if (b & 16)
          json_password_name(in, out);
        else
          json_string(in, out);
        json_ws(in, out);
        out += ':';
        json_ws(in, out);
        if (b & 32)
          json_string(in, out);
        else
          json_scalar(in, out);
    }
  }
}

// The password member's value, holding kSecret. True when the body must end
// with it (it runs to the end).
bool json_secret_value(Input& in, std::string& out) {
  const std::uint8_t b = in.byte();
  switch (b % 5) {
    case 0:
      out.append("\"").append(kSecret).append("\"");
      return false;
    case 1:
      out += '"';
      json_chars(in, out);
      out += kSecret;
      json_chars(in, out);
      out += '"';
      return false;
    case 2:  // a bare word, as a broken client may send it
      out += kSecret;
      return false;
    case 3: {
      out += (b & 8) ? '{' : '[';
      json_filler(in, out, 1, true);
      if (b & 16) {
        json_string(in, out);
        out += ':';
      }
      out.append("\"").append(kSecret).append("\"");
      json_filler(in, out, 1, true);
      if (b & 32) return true;  // cut short
      out += (b & 64) ? '}' : ']';
      return false;
    }
    default:  // a string cut short
      out += '"';
      json_chars(in, out);
      out += kSecret;
      json_chars(in, out);
      return true;
  }
}

std::string json_body(Input& in, std::string_view pad) {
  std::string body;
  if (!pad.empty()) body.append("{\"pad\":\"").append(pad).append("\",");
  json_filler(in, body, 0, false);
  json_password_name(in, body);
  json_ws(in, body);
  body += ':';
  json_ws(in, body);
  if (json_secret_value(in, body)) return body;
  // What follows the value is anything at all.
  if (in.byte() & 1)
    json_filler(in, body, 0, false);
  else
    body.append(in.rest());
  return body;
}

// ----------------------------------------------------------------- form mode

// Bytes of a pair's text: any but "&", and for a body that is a form by its
// shape only, none that would make it look like JSON.
void form_chars(Input& in, std::string& out, bool any_shape) {
  for (int n = in.byte() % 24; n > 0 && !in.empty(); --n) {
    std::uint8_t b = in.byte();
    if (!any_shape && (b < 0x21 || b == '"' || b == '{' || b == '[')) b = static_cast<std::uint8_t>('a' + b % 26);
    if (b == '&') b = '%';
    out += static_cast<char>(b);
  }
}

std::string form_body(Input& in, std::string_view pad, bool any_shape) {
  std::string body;
  if (!pad.empty()) body.append("pad=").append(pad).append("&");
  for (int pairs = in.byte() % 4; pairs > 0; --pairs) {
    form_chars(in, body, any_shape);
    body += '&';
  }
  password_name(in, body, "%");
  body += '=';
  form_chars(in, body, any_shape);
  body += kSecret;
  form_chars(in, body, any_shape);
  if (in.byte() & 1) {
    body += '&';
    form_chars(in, body, any_shape);
  }
  return body;
}

void secret_kept_out(std::string_view type, std::string_view body) {
  if (count(body, kSecret) != 1) return;  // the fuzzer's own bytes spelled it
  const std::string recorded = mw::RecordedBody(body, type);
  if (recorded.find(kSecret) != std::string::npos) fail("secret kept out of the record", type, body, recorded);
  if (type.starts_with("multipart/")) return;  // recorded as a description; never masked as text
  const std::string masked = mw::MaskBody(body, type);
  if (masked.find(kSecret) != std::string::npos) fail("secret masked", type, body, masked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint8_t type_byte = in.byte();
  const std::string_view type = kTypes[type_byte % std::size(kTypes)];
  if (mode % 3 == 0) {
    raw(type, in.rest());
    return 0;
  }
  std::string pad;
  if ((mode & 0x1c) == 0x1c) pad.assign(mw::kMaxRecordedBytes - 256 + in.byte(), 'x');
  if (mode % 3 == 1)
    secret_kept_out(type, json_body(in, pad));
  else
    secret_kept_out(type, form_body(in, pad, type == kForm));
  return 0;
}
