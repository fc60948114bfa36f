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
#include "common/api/api.h"
#include "platform/http/context.h"

namespace app::other::apis::tools {

// The value of `key` in a multipart text part or an urlencoded form body, else in the query string.
std::optional<std::string> FormValue(const platform::http::Context& c, std::string_view key);

// A whole number (an optional "+" or "-", then digits); otherwise
// `parsing "<text>": invalid syntax` or `parsing "<text>": value out of range`.
std::expected<int64_t, std::string> ParseWholeNumber(std::string_view text);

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

// False, after answering code 500 "数据库连接获取失败", when the request has
// no console database handle.
bool HasDb(common::api::Api& e);

// Opens the request and runs `step(e)` when it has a console database
// handle (HasDb).
template <class Step>
void WithDb(platform::http::Context& c, const Step& step) {
  common::api::Api e(c);
  if (HasDb(e)) step(e);
}

// A raised failure travels on to the recovery step; any other is logged as
// `what` + ", " + its text and answered with code 500 and `answer` (its own
// text when `answer` is empty).
void AnswerFailure(common::api::Api& e, const app::other::models::tools::SchemaFailure& f, std::string_view what,
                   std::string_view answer = {});

}  // namespace app::other::apis::tools
