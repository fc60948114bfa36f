// What the tools' handlers read from a request besides bound records: form
// values (query string or form body) and the paging of their lists.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/other/models/tools/schema.h"
#include "common/api/serve.h"
#include "common/middleware/middleware.h"
#include "common/service/error.h"
#include "platform/http/context.h"

namespace app::other::apis::tools {

// The value of `key` in a multipart text part or an urlencoded form body, else in the query string.
std::optional<std::string> FormValue(const platform::http::Context& c, std::string_view key);

// A whole number (an optional "+" or "-", then digits); otherwise
// `parsing "<text>": invalid syntax` or `parsing "<text>": value out of range`.
common::service::Result<int64_t> ParseWholeNumber(std::string_view text);

// A whole number; any other text reads as 0.
int64_t WholeNumber(std::string_view text);

// The form value `key` as a whole number: `fallback` when absent.
int64_t FormNumber(const platform::http::Context& c, std::string_view key, int64_t fallback);

// "pageIndex" (default 1) and "pageSize" (default 10), as given.
struct PageParams {
  int64_t index = 1;
  int64_t size = 10;
};
PageParams ReadPage(const platform::http::Context& c);

// Each part of `text` between "," (a text without "," is one part).
std::vector<std::string> SplitCommas(std::string_view text);

// The console database taken before a tool's step; a missing one is logged
// as "get db connection error, <error>" and answered code 500
// "数据库连接获取失败".
inline constexpr common::api::Unbound kToolDb{
    .no_db = common::api::FailureAnswer::Fixed("数据库连接获取失败").Logged("get db connection error, %s")};

// How a tool answers a failed step: logged in `line` ("%s": the error's
// text) and answered code 500 with `answer`, or with the error's text when
// `answer` is empty.
constexpr common::api::FailureAnswer ToolFailure(std::string_view line, std::string_view answer = {}) {
  return (answer.empty() ? common::api::FailureAnswer::ErrorText() : common::api::FailureAnswer::Fixed(answer))
      .Logged(line);
}

// A refused step (the console database's driver is not "mysql") travels on
// to the recovery step as a raised failure, code 500; any other result is
// given back.
template <class T>
common::service::Result<T> RaisingRefusals(common::service::Result<T> result) {
  if (!result && result.error().refused()) common::middleware::RaiseCustomError(500, result.error().text);
  return result;
}

// Serves a tool's route as common::api::Serve does, its step's refusals
// raised (RaisingRefusals).
template <class Binder, class Step>
void ServeTool(platform::http::Context& c, const Binder& bind, const common::api::FailureAnswer& failed,
               std::string_view ok, const Step& step) {
  common::api::Serve(c, bind, failed, ok, [&](auto&... args) { return RaisingRefusals(step(args...)); });
}

}  // namespace app::other::apis::tools
