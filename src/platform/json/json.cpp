#include "platform/json/json.h"

namespace platform::json {

namespace {
void write(const boost::json::value& v, int indent, int depth, std::string& out) {
  const auto pad = [&](int d) { out.append(static_cast<size_t>(indent * d), ' '); };
  if (v.is_object()) {
    const auto& o = v.get_object();
    if (o.empty()) return void(out += "{}");
    out += "{\n";
    bool first = true;
    for (const auto& kv : o) {
      if (!first) out += ",\n";
      first = false;
      pad(depth + 1);
      out += boost::json::serialize(boost::json::string(kv.key()));
      out += ": ";
      write(kv.value(), indent, depth + 1, out);
    }
    out += '\n';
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
    out += boost::json::serialize(v);
  }
}
}  // namespace

std::string pretty(const boost::json::value& v, int indent) {
  std::string out;
  write(v, indent, 0, out);
  return out;
}

std::string line_column(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') ++line, column = 1;
    else ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::expected<boost::json::value, std::string> parse(std::string_view text) {
  boost::json::stream_parser p;
  boost::system::error_code ec;
  const size_t used = p.write_some(text.data(), text.size(), ec);
  if (!ec) p.finish(ec);
  if (!ec) return p.release();
  return std::unexpected("json: " + ec.message() + " at " + line_column(text, used));
}

}  // namespace platform::json
