// Request bodies and refusals shared by the game-operation handlers, which
// take JSON objects or bare JSON arrays of numbers ([server id, status],
// [role id, rights], a list of ids) and refuse what they cannot accept with
// HTTP status 400 and {"error": <message>} instead of the response envelope.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/api/serve.h"
#include "common/service/error.h"
#include "platform/http/context.h"
#include "platform/json/json.h"
#include "platform/json/record.h"

namespace app::admin::game::apis {

inline constexpr std::string_view kInvalidRequestData = "无效的请求数据";

// The shell's words, which every game handler uses.
using common::api::Api;
using common::api::FailureAnswer;
using common::api::Reply;
using common::api::Result;
using common::api::Serve;

// How a handler record reaches a service over the game's MongoDB
// databases. The record is made once, when its routes are mounted; the
// service is made for each request, because its databases (dao::GameDb)
// carry the failures of one unit of work: a server that failed one
// request's read fails that request's later reads at once, and no other
// request's.
template <class Service>
using PerRequest = std::function<Service()>;

// The body as one JSON array of integers of type Int: the literal null is
// the empty array. An empty body, text that is not JSON, another kind of
// value, or an element that is not an integer written in plain digits
// (a text, null, a fraction, an exponent) or does not fit Int does not
// bind; the failure names the fault, never the input.
template <class Int>
common::service::Result<std::vector<Int>> BindIntArray(const platform::http::Context& c);

extern template common::service::Result<std::vector<int32_t>> BindIntArray<int32_t>(const platform::http::Context&);
extern template common::service::Result<std::vector<int64_t>> BindIntArray<int64_t>(const platform::http::Context&);
extern template common::service::Result<std::vector<uint32_t>> BindIntArray<uint32_t>(const platform::http::Context&);
extern template common::service::Result<std::vector<uint64_t>> BindIntArray<uint64_t>(const platform::http::Context&);

// What the literal null as the whole body binds to.
enum class NullBody { kRefused, kEmptyRecord };

// The body as one JSON object bound to record R, strictly (a text does not
// fill a number, nor a fraction or an out-of-range value an integer). An
// empty body, text that is not JSON and any other kind of value do not
// bind; nor does null, unless `null_body` lets it stand for an empty record.
template <platform::record::Record R>
common::service::Result<R> BindJsonRecord(const platform::http::Context& c, NullBody null_body) {
  if (c.Body().find_first_not_of(" \t\r\n") == std::string::npos) return std::unexpected("EOF");
  return platform::json::parse(c.Body()).and_then([&](const boost::json::value& tree) -> common::service::Result<R> {
    R record{};
    if (tree.is_null() && null_body == NullBody::kEmptyRecord) return record;
    if (!tree.is_object()) return common::service::Fault("the body is not an object");
    return platform::record::from_json(tree, record).transform([&] { return std::move(record); });
  });
}

// Answers HTTP 400 {"error": message} and ends the chain.
void AbortBadRequest(platform::http::Context& c, std::string_view message);

// How a game route answers a failed step: a refusal HTTP 400 {"error":
// text}, a fault code 500 with its text.
inline constexpr common::api::FailureAnswer kGameFailure =
    common::api::FailureAnswer::ErrorText().RefusalsAsBadRequest();

// The binder (see common::api::Serve) of a game route's body, read by
// `read(c)`, an expected value: a body that does not read is refused with
// kInvalidRequestData, or answered as `unbound` says with the reader's
// error. With `opens_db`, the console database is taken first, unanswered:
// the step tells whether it came.
template <class Read>
struct Body {
  Read read;
  std::optional<common::api::FailureAnswer> unbound{};
  bool opens_db = false;

  auto operator()(common::api::Api& e) const -> std::optional<typename decltype(read(e.Context()))::value_type> {
    if (opens_db) e.OpenDb();
    auto req = read(e.Context());
    if (req) return std::move(*req);
    if (unbound)
      unbound->Answer(e, req.error());
    else
      AbortBadRequest(e.Context(), kInvalidRequestData);
    return std::nullopt;
  }
};

// A JSON object body bound to R (see BindJsonRecord).
template <platform::record::Record R>
auto JsonBody(NullBody null_body, std::optional<common::api::FailureAnswer> unbound = {}) {
  return Body{[null_body](const platform::http::Context& c) { return BindJsonRecord<R>(c, null_body); },
              std::move(unbound)};
}

// A bare JSON array of at least `n` integers of type Int (with `exactly`,
// of n); the numbers beyond n are ignored.
template <class Int = int64_t>
auto Integers(std::size_t n, bool exactly = false) {
  return Body{[n, exactly](const platform::http::Context& c) -> common::service::Result<std::vector<Int>> {
    auto body = BindIntArray<Int>(c);
    if (body && (body->size() < n || (exactly && body->size() != n)))
      return std::unexpected("want " + std::to_string(n) + " numbers");
    return body;
  }};
}

// A query record R bound the console's way, without the console database:
// a query that does not bind is answered code 500 with its errors, logged.
template <class R>
inline constexpr common::api::Bind<R> kQueryRecord{.from = common::api::kFromQuery, .opens_db = false};
// The same after the console database is taken, as the console areas take
// it: a missing one ("db connect not exist") is answered code 500 with the
// binding's errors, logged.
template <class R>
inline constexpr common::api::Bind<R> kConsoleQueryRecord{.from = common::api::kFromQuery};
// The same, a missing console database answered on its own first.
template <class R>
inline constexpr common::api::Bind<R> kConsoleFirstQueryRecord{
    .from = common::api::kFromQuery, .unbound = common::api::FailureAnswer::ErrorText().Logged()};

}  // namespace app::admin::game::apis
