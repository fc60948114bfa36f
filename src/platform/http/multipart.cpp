#include "platform/http/multipart.h"

#include <utility>

namespace platform::http {

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kMaxBoundary = 70;  // the longest boundary a sender may choose

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// A header value "type; a=1; b=\"x y\"" split into its type and its
// parameters (names lower case, quoted values unescaped); nullopt when a
// quoted value is not closed.
struct HeaderValue {
  std::string type;
  Params params;
};

std::optional<HeaderValue> parse_header_value(std::string_view value) {
  HeaderValue out;
  const auto semi = value.find(';');
  out.type = lower(trim(value.substr(0, semi)));
  if (semi == std::string_view::npos) return out;
  std::string_view rest = value.substr(semi + 1);
  while (!rest.empty()) {
    rest = trim(rest);
    const auto eq = rest.find('=');
    const auto next_semi = rest.find(';');
    if (eq == std::string_view::npos || (next_semi != std::string_view::npos && next_semi < eq)) {
      // A parameter without a value carries nothing a form needs.
      if (next_semi == std::string_view::npos) break;
      rest.remove_prefix(next_semi + 1);
      continue;
    }
    std::string name = lower(trim(rest.substr(0, eq)));
    rest = trim(rest.substr(eq + 1));
    std::string text;
    if (!rest.empty() && rest.front() == '"') {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        text += rest[i];
      }
      if (i >= rest.size()) return std::nullopt;
      rest.remove_prefix(i + 1);
      const auto after = rest.find(';');
      rest = after == std::string_view::npos ? std::string_view{} : rest.substr(after + 1);
    } else {
      const auto end = rest.find(';');
      text = trim(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    out.params.emplace_back(std::move(name), std::move(text));
  }
  return out;
}

const std::string* param(const Params& params, std::string_view name) {
  for (const auto& [k, v] : params)
    if (k == name) return &v;
  return nullptr;
}

// An extended value "UTF-8''report%20final.pdf" decoded; nullopt when it
// is not of that form.
std::optional<std::string> extended_value(const std::string& value) {
  const auto quote = value.find("''");
  if (quote == std::string::npos) return std::nullopt;
  std::string out;
  if (!PercentDecode(std::string_view(value).substr(quote + 2), out, false)) return std::nullopt;
  return out;
}

// The part's name and file name from its Content-Disposition; false when
// the part is not a form field.
bool read_disposition(std::string_view value, FormPart& part) {
  auto parsed = parse_header_value(value);
  if (!parsed || parsed->type != "form-data") return false;
  if (const auto* name = param(parsed->params, "name")) part.name = *name;
  if (const auto* ext = param(parsed->params, "filename*"); ext && extended_value(*ext))
    part.filename = *extended_value(*ext);
  else if (const auto* filename = param(parsed->params, "filename"))
    part.filename = *filename;
  return !part.name.empty();
}

// Reads one line of `body` from `pos`: the line without its CRLF (or LF),
// and `pos` moved past it; nullopt when no line end follows.
std::optional<std::string_view> take_line(std::string_view body, std::size_t& pos) {
  const auto end = body.find('\n', pos);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = body.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = end + 1;
  return line;
}

// Whether a delimiter line ends at `pos` (just past "--" and the boundary):
// the closing "--", or blanks and the line end.
bool delimiter_ends_at(std::string_view body, std::size_t pos) {
  if (body.substr(pos, 2) == "--") return true;
  while (pos < body.size() && is_blank(body[pos])) ++pos;
  return body.substr(pos, 1) == "\n" || body.substr(pos, 2) == "\r\n";
}

// The next "\n--boundary" from `from` that is a whole delimiter line: the
// same bytes followed by anything else are content.
std::size_t find_delimiter(std::string_view body, std::string_view line_and_dash, std::size_t from) {
  for (auto at = body.find(line_and_dash, from); at != std::string_view::npos; at = body.find(line_and_dash, at + 1))
    if (delimiter_ends_at(body, at + line_and_dash.size())) return at;
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view content_type_header) {
  auto parsed = parse_header_value(content_type_header);
  if (!parsed || parsed->type != "multipart/form-data") return std::nullopt;
  const auto* boundary = param(parsed->params, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) return std::nullopt;
  return *boundary;
}

std::vector<FormPart> ParseMultipart(std::string_view body, std::string_view boundary) {
  const std::string dash = "--" + std::string(boundary);
  const std::string next_delimiter = "\n" + dash;
  std::size_t pos = 0;
  if (!body.starts_with(dash) || !delimiter_ends_at(body, dash.size())) {
    // A preamble before the first delimiter is allowed and ignored.
    const auto first = find_delimiter(body, next_delimiter, 0);
    if (first == std::string_view::npos) return {};
    pos = first + 1;
  }
  std::vector<FormPart> parts;
  std::size_t seen = 0;
  while (true) {
    pos += dash.size();
    if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter; the epilogue is ignored
    while (pos < body.size() && is_blank(body[pos])) ++pos;
    const auto rest_of_line = take_line(body, pos);
    if (!rest_of_line || !rest_of_line->empty()) return {};
    if (++seen > kMaxParts) return {};

    FormPart part;
    bool field = false;
    const std::size_t header_start = pos;
    while (true) {
      const auto line = take_line(body, pos);
      if (!line || pos - header_start > kMaxPartHeader) return {};
      if (line->empty()) break;
      const auto colon = line->find(':');
      if (colon == std::string_view::npos) return {};
      const auto name = trim(line->substr(0, colon));
      const auto value = trim(line->substr(colon + 1));
      if (EqualsIgnoreCase(name, "Content-Disposition"))
        field = read_disposition(value, part);
      else if (EqualsIgnoreCase(name, "Content-Type"))
        part.content_type = value;
    }

    const auto end = find_delimiter(body, next_delimiter, pos);
    if (end == std::string_view::npos) return {};
    std::size_t data_end = end;
    if (data_end > pos && body[data_end - 1] == '\r') --data_end;
    part.data = body.substr(pos, data_end - pos);
    if (field) parts.push_back(std::move(part));
    pos = end + 1;
  }
}

Form::Form(const Context& c) : c_(c) {
  if (c.ContentType() != "multipart/form-data") return;
  if (auto boundary = MultipartBoundary(c.GetHeader("Content-Type"))) parts_ = ParseMultipart(c.Body(), *boundary);
}

std::optional<std::string> Form::Value(std::string_view key) const {
  for (const auto& p : parts_)
    if (!p.IsFile() && p.name == key) return std::string(p.data);
  if (c_.ContentType() == "application/x-www-form-urlencoded") {
    for (const auto& [k, v] : ParseQuery(c_.Body()))
      if (k == key) return v;
  }
  return c_.Query(key);
}

const FormPart* Form::File(std::string_view key) const {
  for (const auto& p : parts_)
    if (p.IsFile() && p.name == key) return &p;
  return nullptr;
}

std::vector<const FormPart*> Form::Files(std::string_view key) const {
  std::vector<const FormPart*> out;
  for (const auto& p : parts_)
    if (p.IsFile() && p.name == key) out.push_back(&p);
  return out;
}

}  // namespace platform::http
