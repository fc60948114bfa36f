/*
 * Carries one request through its handlers: the constructor splits the target and normalises the
 * content type, the chain methods move a shared index over the handlers, and the answer methods
 * fill `response_`. SetRoute must supply the chain before Run, or before RunInline followed by
 * Resume. Nested Next() calls and Abort() all work on the same `index_`, which is how a handler
 * deep in the chain can stop the outer loops. The decoded query and the logger are looked up on
 * first use and then cached.
 */
#include "platform/http/context.h"

#include <boost/json.hpp>
#include <limits>

#include "platform/html/escape.h"
#include "platform/json/json.h"
#include "platform/json/record.h"

namespace platform::http {

namespace {
// Half the maximum leaves room for the `++index_` that follows an aborting handler: the index
// stays above this mark and cannot wrap round to the first handler.
constexpr std::size_t kAbortIndex = std::numeric_limits<std::size_t>::max() / 2;

// Folds ASCII letters only, independent of the locale; other bytes compare as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

Headers::iterator find_header(Headers& headers, std::string_view name) {
  for (auto it = headers.begin(); it != headers.end(); ++it)
    if (EqualsIgnoreCase(it->first, name)) return it;
  return headers.end();
}
Headers::const_iterator find_header(const Headers& headers, std::string_view name) {
  for (auto it = headers.begin(); it != headers.end(); ++it)
    if (EqualsIgnoreCase(it->first, name)) return it;
  return headers.end();
}
}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Splits each pair at its first "=", so "a=b=c" gives key "a" and value "b=c". A key without "="
// gets an empty value, and empty pairs, as in "a=1&&b=2", are dropped.
QueryParams ParseQuery(std::string_view raw) {
  QueryParams out;
  while (!raw.empty()) {
    std::size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string key, value;
    if (!PercentDecode(pair.substr(0, eq), key, true)) continue;
    if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), value, true)) continue;
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// The request is moved into place first because everything below reads `request_`.
// "Application/JSON; charset=utf-8" becomes "application/json". This is computed only once, so a
// later SetRequestHeader on Content-Type does not change ContentType().
Context::Context(Request request) : request_(std::move(request)) {
  // The global chain alone sets about eight headers on every answer.
  response_.headers.reserve(12);
  parse_target();
  std::string_view type = GetHeader("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  content_type_.reserve(type.size());
  for (char ch : type) content_type_.push_back(lower(ch));
}

void Context::parse_target() {
  std::string_view t = request_.target;
  if (t == "*") {  // OPTIONS * asks about the server as a whole
    path_.assign(1, '*');
    target_valid_ = request_.method == "OPTIONS";
    return;
  }
  // Declared outside the block because `t` is later made to view it and is read until the end of
  // the method.
  std::string rest;
  if (!t.starts_with('/')) {
    // Absolute form, as sent to proxies: scheme "://" authority [path] ["?" query].
    std::size_t sep = t.find("://");
    if (sep == std::string_view::npos || sep == 0) {
      target_valid_ = false;
      return;
    }
    for (char ch : t.substr(0, sep)) scheme_.push_back(lower(ch));
    t.remove_prefix(sep + 3);
    std::size_t start = t.find_first_of("/?#");
    rest = start == std::string_view::npos ? "/" : std::string(t.substr(start));
    if (rest.front() != '/') rest.insert(rest.begin(), '/');
    t = rest;
  }
  std::size_t end = t.find_first_of("?#");
  std::string_view raw_path = t.substr(0, end);
  // Whichever of "?" and "#" comes first decides: "/a?b#c" has query "b", while "/a#b?c" has none,
  // its "?" being part of the fragment.
  if (end != std::string_view::npos && t[end] == '?') {
    std::string_view query = t.substr(end + 1);
    raw_query_ = std::string(query.substr(0, query.find('#')));
  }
  if (!PercentDecode(raw_path, path_, false)) {
    target_valid_ = false;
    path_.clear();
  }
}

std::optional<std::string> Context::Query(std::string_view key) const {
  for (const auto& [k, v] : QueryAll())
    if (k == key) return v;
  return std::nullopt;
}

// The fallback applies only to an absent key; "?a=" returns the empty text for "a".
std::string Context::DefaultQuery(std::string_view key, std::string_view fallback) const {
  auto v = Query(key);
  return v ? *v : std::string(fallback);
}

std::vector<std::string> Context::QueryArray(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : QueryAll())
    if (k == key) out.push_back(v);
  return out;
}

// Parses on the first call and returns the same list afterwards; `raw_query_` is set only during
// construction, so the cache cannot go stale.
const QueryParams& Context::QueryAll() const {
  if (!query_) query_ = ParseQuery(raw_query_);
  return *query_;
}

std::string_view Context::Param(std::string_view name) const {
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  return {};
}

// Searches every Cookie header and returns the first match. The header name ignores case, the
// cookie name does not. Pieces without "=" are passed over.
std::optional<std::string> Context::Cookie(std::string_view name) const {
  for (const auto& [key, value] : request_.headers) {
    if (!platform::record::iequals(key, "Cookie")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t semi = rest.find(';');
      std::string_view pair = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos || pair.substr(0, eq) != name) continue;
      std::string_view v = pair.substr(eq + 1);
      while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
      // The length test keeps a value that is a single quote character from counting as both the
      // opening and the closing quote.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
  }
  return std::nullopt;
}

std::string_view Context::GetHeader(std::string_view name) const {
  auto it = find_header(request_.headers, name);
  return it == request_.headers.end() ? std::string_view{} : std::string_view(it->second);
}

// Tells an absent header from one sent with an empty value, which GetHeader cannot. The view
// refers to the stored header, so it must not be used after SetRequestHeader replaces that value.
std::optional<std::string_view> Context::FindHeader(std::string_view name) const {
  auto it = find_header(request_.headers, name);
  if (it == request_.headers.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Changes the first field of that name and keeps its spelling; further fields with the same name
// stay as they were.
void Context::SetRequestHeader(std::string_view name, std::string value) {
  auto it = find_header(request_.headers, name);
  if (it != request_.headers.end()) {
    it->second = std::move(value);
    return;
  }
  request_.headers.emplace_back(std::string(name), std::move(value));
}

void Context::Set(std::string key, std::any value) {
  // The cached pointer may refer to the very value replaced below, so it is dropped and Log()
  // looks it up again.
  if (key == kLoggerKey) logger_ = nullptr;
  for (auto& [k, v] : store_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  store_.emplace_back(std::move(key), std::move(value));
}

const std::any* Context::Find(std::string_view key) const {
  for (const auto& [k, v] : store_)
    if (k == key) return &v;
  return nullptr;
}

std::any* Context::Find(std::string_view key) {
  for (auto& [k, v] : store_)
    if (k == key) return &v;
  return nullptr;
}

std::string Context::GetString(std::string_view key) const {
  if (const auto* s = Get<std::string>(key)) return *s;
  return {};
}

// Caches the fallback as well as a stored logger; only Set with kLoggerKey makes a later call
// search the store again.
const platform::log::Logger& Context::Log() const {
  if (!logger_) {
    const auto* stored = Get<platform::log::Logger>(kLoggerKey);
    // Outside a chain that sets one, the default output's.
    static const platform::log::Logger unset;
    logger_ = stored ? stored : &unset;
  }
  return *logger_;
}

// With handlers A, B, C where A calls Next(), the inner loop runs B and C and leaves the index at
// 3. Back in the outer loop it rises to 4 and ends, so no handler runs twice. After Abort() the
// loop condition fails at once, and a further Next() runs nothing.
void Context::Next() {
  if (!chain_) return;
  ++index_;
  while (index_ < chain_->size()) {
    const auto& fn = (*chain_)[index_].fn;
    if (fn) fn(*this);
    ++index_;
  }
}

// Only moves the index: the current handler and those waiting in Next() still run to their end,
// and the answer is left untouched.
void Context::Abort() { index_ = kAbortIndex; }

bool Context::IsAborted() const { return index_ >= kAbortIndex; }

void Context::Run() {
  // The unsigned value wraps to 0 at the increment that opens Next(), making the first handler the
  // next one.
  index_ = static_cast<std::size_t>(-1);
  Next();
}

// Looks one step ahead so that the index rests on the last handler run. With two io_safe steps and
// then a worker step it stops at 1, returns false, and Resume() continues at 2.
bool Context::RunInline() {
  index_ = static_cast<std::size_t>(-1);
  if (!chain_) return false;
  while (index_ + 1 < chain_->size() && (*chain_)[index_ + 1].io_safe) {
    ++index_;
    if (const auto& fn = (*chain_)[index_].fn) fn(*this);
    // Without this test an abort would also end the loop, but as false, and the caller would take
    // the request for one still to be resumed.
    if (IsAborted()) return true;
  }
  return false;
}

// Keeps only a pointer to the chain, which must therefore outlive the request's run.
void Context::SetRoute(std::string full_path, Params params, const HandlersChain* chain) {
  full_path_ = std::move(full_path);
  params_ = std::move(params);
  chain_ = chain;
  index_ = 0;
}

// Replaces or removes just the first field of that name, in contrast to any duplicates made with
// AddHeader.
void Context::SetHeader(std::string_view name, std::string value) {
  auto it = find_header(response_.headers, name);
  if (value.empty()) {
    if (it != response_.headers.end()) response_.headers.erase(it);
    return;
  }
  if (it != response_.headers.end()) {
    it->second = std::move(value);
    return;
  }
  response_.headers.emplace_back(std::string(name), std::move(value));
}

// Appends without a lookup, for fields that may repeat, such as Set-Cookie, where SetHeader would
// overwrite the earlier one.
void Context::AddHeader(std::string name, std::string value) {
  response_.headers.emplace_back(std::move(name), std::move(value));
}

std::string_view Context::ResponseHeader(std::string_view name) const {
  auto it = find_header(response_.headers, name);
  return it == response_.headers.end() ? std::string_view{} : std::string_view(it->second);
}

void Context::Json(int status, const boost::json::value& value) {
  Data(status, "application/json; charset=utf-8", platform::json::serialize(value));
}

void Context::String(int status, std::string_view content_type, std::string body) {
  Data(status, content_type, std::move(body));
}

// Json, String and File all end here. Dropping the file keeps one from an earlier File() call from
// standing in for the new body; an empty content type leaves the header as it was.
void Context::Data(int status, std::string_view content_type, std::string body) {
  response_.status = status;
  if (!content_type.empty()) SetHeader("Content-Type", std::string(content_type));
  response_.body = std::move(body);
  response_.file.reset();
  response_.written = true;
}

void Context::File(int status, std::string_view content_type, std::shared_ptr<const FileBody> file) {
  Data(status, content_type, {});
  // Must follow Data(), which clears `file`.
  response_.file = std::move(file);
}

void Context::WriteHeaderNow() { response_.written = true; }

void Context::AbortWithStatus(int status) {
  response_.status = status;
  WriteHeaderNow();
  Abort();
}

void Context::Redirect(int status, const std::string& location) {
  SetHeader("Location", location);
  if (request_.method == "GET") {
    // Location is escaped here because it sits inside a quoted HTML attribute; the header above
    // carries it unchanged.
    Data(status, "text/html; charset=utf-8",
         "<a href=\"" + platform::html::Escape(location) + "\">" +
             (status == 301 ? "Moved Permanently" : "Temporary Redirect") + "</a>.\n\n");
    Abort();
  } else {
    AbortWithStatus(status);
  }
}

void Context::AbortWithStatusJson(int status, const boost::json::value& value) {
  Abort();
  Json(status, value);
}

// Merely stores the function, a later call replacing an earlier one; the chain goes on unless the
// handler also aborts.
void Context::Hijack(HijackFunc take) { hijack_ = std::move(take); }

}  // namespace platform::http
