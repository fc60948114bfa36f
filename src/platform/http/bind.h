// Binding request input to records described by `kFields`
// (platform/json/record.h), and their declarative validation.
//
// Sources and keys:
//  - JSON body: the field's JSON key, matched exactly first, then without
//    regard to case; types are strict (a text does not fill a number).
//  - query string, form body (application/x-www-form-urlencoded) and path
//    parameters: the field's form key (`form`, else the JSON key), matched
//    the same way (only exactly with kExactForm, where two keys differ only
//    in case); values are read from their text form. A list field takes
//    every value given for its key. Fields of embedded records
//    (kEmbedded) are read as the parent's own.
//
// Bind(c, r) chooses like a typical web framework: path parameters first,
// then for GET (and any request without a body type) the query string; for
// a JSON content type the body; for a form content type the query string
// and the form body. Then it validates.
//
// Validation (`validate` option, rules separated by ","):
//   required      the field does not hold its zero value
//   min=N, max=N  numbers: the value; texts and lists: the length
//   len=N         texts and lists: exactly N long
//   oneof=a b c   the value's text form is one of the words
// A zero value passes every rule but "required" (an omitted field). A field
// with a `message` reports that text when one of its rules fails.
//
// Errors are values: the text names the field and the failing rule, e.g.
// "Key: 'Username' Error:Field validation for 'Username' failed on the 'required' tag".
#pragma once

#include <boost/json.hpp>
#include <charconv>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/http/context.h"
#include "platform/json/record.h"
#include "platform/result/result.h"

namespace platform::http::bind {

using BindResult = Result<void>;

// A source of text values by key (query, form body, path parameters).
using TextPairs = std::vector<std::pair<std::string, std::string>>;

namespace detail {

// Values of `key`: exact matches if any, else (unless `exact_only`) matches
// without regard to case.
std::vector<std::string_view> values_of(const TextPairs& pairs, std::string_view key, bool exact_only = false);

BindResult rule_failed(std::string_view field, std::string_view tag);

// Checks one rule against a value described by its zero-ness, its number
// (when numeric), its length (texts and lists) and its text form.
struct RuleInput {
  bool zero = false;
  bool numeric = false;
  double number = 0;
  std::size_t length = 0;
  bool has_length = false;
  std::string text;
};
BindResult check_rules(std::string_view field, std::string_view rules, const RuleInput& in);

template <class V>
RuleInput rule_input(const V& v) {
  RuleInput in;
  in.zero = platform::record::is_zero(v);
  if constexpr (std::is_arithmetic_v<V> && !std::is_same_v<V, bool>) {
    in.numeric = true;
    in.number = static_cast<double>(v);
    in.text = std::to_string(v);
  } else if constexpr (std::is_same_v<V, bool>) {
    in.text = v ? "true" : "false";
  } else if constexpr (std::is_same_v<V, std::string>) {
    in.has_length = true;
    in.length = v.size();
    in.text = v;
  } else if constexpr (platform::record::is_vector<V>::value || platform::record::is_map<V>::value) {
    in.has_length = true;
    in.length = v.size();
  } else if constexpr (platform::record::is_optional<V>::value) {
    if (v) {
      RuleInput inner = rule_input(*v);
      inner.zero = false;
      return inner;
    }
  }
  return in;
}

template <class V>
constexpr bool is_text_value() {
  using namespace platform::record;
  if constexpr (Record<V>)
    return false;
  else if constexpr (is_vector<V>::value || is_map<V>::value)
    return false;
  else if constexpr (is_optional<V>::value)
    return is_text_value<typename V::value_type>();
  else if constexpr (std::is_same_v<V, boost::json::value>)
    return false;
  else
    return true;
}

template <class R>
BindResult read_texts(const TextPairs& pairs, R& record) {
  using namespace platform::record;
  BindResult first;
  for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    if constexpr (Record<V>) {
      if (f.has(kEmbedded)) {
        if (auto r = read_texts(pairs, f.of(record)); !r && first) first = r;
      }
      return;
    } else if constexpr (is_vector<V>::value) {
      using E = typename V::value_type;
      if constexpr (is_text_value<E>()) {
        auto values = values_of(pairs, f.form_key(), f.has(kExactForm));
        if (values.empty()) return;
        V next;
        for (auto text : values) {
          E item{};
          if (auto r = from_text(text, item); !r) {
            if (first) first = std::unexpected(std::string(f.form_key()) + ": " + r.error().text);
            return;
          }
          next.push_back(std::move(item));
        }
        f.of(record) = std::move(next);
      }
      return;
    } else if constexpr (is_text_value<V>()) {
      auto values = values_of(pairs, f.form_key(), f.has(kExactForm));
      if (values.empty()) return;
      if (auto r = from_text(values.front(), f.of(record)); !r && first)
        first = std::unexpected(std::string(f.form_key()) + ": " + r.error().text);
    }
  });
  return first;
}

template <class R>
BindResult validate(const R& record) {
  using namespace platform::record;
  BindResult first;
  for_each_field<R>([&](const auto& f) {
    if (!first) return;
    using V = typename std::decay_t<decltype(f)>::value_type;
    if constexpr (Record<V>) {
      if (auto r = validate(f.of(record)); !r) {
        first = r;
        return;
      }
    }
    if (f.options.validate.empty()) return;
    if (auto r = check_rules(f.name, f.options.validate, rule_input(f.of(record))); !r)
      first = f.options.message.empty() ? r : std::unexpected(std::string(f.options.message));
  });
  return first;
}

}  // namespace detail

template <platform::record::Record R>
BindResult Validate(const R& record) {
  return detail::validate(record);
}

// The most values (list entries and object members, at any depth) a JSON
// body may hold. A parsed document takes 16 bytes and more per value, many
// times the text of a number, and a key list must fit the placeholders of
// one statement (65,535 in MySQL and PostgreSQL): a body beyond it is
// refused before it is parsed.
inline constexpr std::size_t kMaxJsonValues = 65535;

// The body as a JSON document; fails with "invalid JSON body", or names the
// limit when the body holds more than kMaxJsonValues values.
Result<boost::json::value> ParseJsonBody(std::string_view body);

// The body as JSON. An empty body fails with "EOF".
template <platform::record::Record R>
BindResult FromJson(const Context& c, R& record) {
  if (c.Body().empty()) return std::unexpected("EOF");
  return ParseJsonBody(c.Body()).and_then(
      [&](const boost::json::value& v) { return platform::record::from_json(v, record); });
}

template <platform::record::Record R>
BindResult FromQuery(const Context& c, R& record) {
  return detail::read_texts(c.QueryAll(), record);
}

// Query string plus an urlencoded form body.
template <platform::record::Record R>
BindResult FromForm(const Context& c, R& record) {
  TextPairs pairs = c.QueryAll();
  if (c.ContentType() == "application/x-www-form-urlencoded") {
    auto body = ParseQuery(c.Body());
    pairs.insert(pairs.end(), body.begin(), body.end());
  }
  return detail::read_texts(pairs, record);
}

template <platform::record::Record R>
BindResult FromPath(const Context& c, R& record) {
  return detail::read_texts(c.AllParams(), record);
}

// What Bind reads for this request.
enum class Source { kQuery, kJson, kForm };
Source SourceFor(const Context& c);

// Path parameters, then the source of SourceFor, then Validate.
template <platform::record::Record R>
BindResult Bind(const Context& c, R& record) {
  if (!c.AllParams().empty())
    if (auto r = FromPath(c, record); !r) return r;
  BindResult r;
  switch (SourceFor(c)) {
    case Source::kJson:
      r = FromJson(c, record);
      break;
    case Source::kForm:
      r = FromForm(c, record);
      break;
    case Source::kQuery:
      r = FromQuery(c, record);
      break;
  }
  if (!r) return r;
  return Validate(record);
}

}  // namespace platform::http::bind
