/*
 * Supplies the non-template half of request binding: key lookup in text pairs, evaluation of rule
 * strings, the guarded JSON parse and the choice of source. The templates in the header walk a
 * record's fields and call values_of to fill them and check_rules to validate them. Nothing here
 * keeps state between calls, and failures travel back as error values, so callers must test each
 * result before going on.
 */
#include "platform/http/bind.h"

#include <cstdlib>

namespace platform::http::bind {

namespace detail {

// One exact match is enough to drop the loose ones: for key "id", the pairs ID=1 and id=2 give
// only "2". The views point into `pairs`, which must outlive the result.
std::vector<std::string_view> values_of(const TextPairs& pairs, std::string_view key, bool exact_only) {
  std::vector<std::string_view> exact, loose;
  for (const auto& [k, v] : pairs) {
    if (k == key)
      exact.push_back(v);
    else if (!exact_only && EqualsIgnoreCase(k, key))
      loose.push_back(v);
  }
  return exact.empty() ? loose : exact;
}

BindResult rule_failed(std::string_view field, std::string_view tag) {
  std::string f(field);
  return std::unexpected("Key: '" + f + "' Error:Field validation for '" + f + "' failed on the '" + std::string(tag) +
                         "' tag");
}

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Copies the text because strtod needs a terminated string. Comparing `end` with the full length
// rejects "3x", and the emptiness test is needed since an empty text would pass that comparison.
bool parse_number(std::string_view text, double& out) {
  std::string t(text);
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return !t.empty() && end == t.c_str() + t.size();
}
}  // namespace

// Rules run from left to right and the first failure ends the check. A zero value leaves the loop
// body before its tag or limit is examined, so a misspelt or malformed rule shows up only once the
// field holds something.
BindResult check_rules(std::string_view field, std::string_view rules, const RuleInput& in) {
  while (!rules.empty()) {
    std::size_t comma = rules.find(',');
    std::string_view rule = trim(rules.substr(0, comma));
    // Advances before any `continue`, or the loop would never end. "required, min=3" leaves "
    // min=3" for the next pass, where trim drops the blank.
    rules = comma == std::string_view::npos ? std::string_view{} : rules.substr(comma + 1);
    if (rule.empty()) continue;
    std::size_t eq = rule.find('=');
    std::string_view tag = rule.substr(0, eq);
    std::string_view arg = eq == std::string_view::npos ? std::string_view{} : rule.substr(eq + 1);
    if (tag == "required") {
      if (in.zero) return rule_failed(field, tag);
      continue;
    }
    if (tag == "omitempty") continue;
    if (in.zero) continue;  // an omitted field is checked by "required" alone
    if (tag == "min" || tag == "max" || tag == "len") {
      double limit = 0;
      if (!parse_number(arg, limit)) return std::unexpected("bad validation rule '" + std::string(rule) + "'");
      double value = in.numeric ? in.number : static_cast<double>(in.length);
      // A value with neither number nor length, such as a bool, passes these three rules. With
      // min=3 the text "ab" has length 2 and fails; lengths of texts are in bytes.
      if (!in.numeric && !in.has_length) continue;
      bool ok = tag == "min" ? value >= limit : tag == "max" ? value <= limit : value == limit;
      if (!ok) return rule_failed(field, tag);
      continue;
    }
    if (tag == "oneof") {
      bool found = false;
      std::string_view words = arg;
      while (!words.empty() && !found) {
        std::size_t sp = words.find(' ');
        found = words.substr(0, sp) == in.text;
        words = sp == std::string_view::npos ? std::string_view{} : words.substr(sp + 1);
      }
      if (!found) return rule_failed(field, tag);
      continue;
    }
    return std::unexpected("unknown validation rule '" + std::string(tag) + "'");
  }
  return {};
}

}  // namespace detail

namespace {
// At least the number of values in a JSON text (one per separating comma
// and one per list or object, which counts an empty one too), read without
// building anything; the texts of strings are skipped.
bool more_values_than(std::string_view text, std::size_t limit) {
  std::size_t values = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Stepping over the character after a backslash keeps an escaped quote from ending the
      // string early, which would count commas inside the text.
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if ((c == ',' || c == '[' || c == '{') && ++values > limit) {
      return true;
    }
  }
  return false;
}
}  // namespace

Result<boost::json::value> ParseJsonBody(std::string_view body) {
  if (more_values_than(body, kMaxJsonValues))
    return std::unexpected("JSON body holds more than " + std::to_string(kMaxJsonValues) + " values");
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(body, ec);
  if (ec) return std::unexpected("invalid JSON body");
  return v;
}

// The method is tested first, so a GET with a JSON body still binds from its query string. Plain
// comparison suffices because ContentType() is already lower case and without parameters.
Source SourceFor(const Context& c) {
  if (c.Method() == "GET") return Source::kQuery;
  const std::string& type = c.ContentType();
  if (type == "application/json" || (type.ends_with("+json") && type.starts_with("application/"))) return Source::kJson;
  if (type == "application/x-www-form-urlencoded" || type == "multipart/form-data") return Source::kForm;
  return Source::kQuery;
}

}  // namespace platform::http::bind
