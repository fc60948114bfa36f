// What the funnel, loss and online views share in their requests and
// answers: the day range of "timeRange[]", a query bound without the
// console database, and lists answered as null when empty.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/http/bind.h"
#include "platform/http/context.h"
#include "platform/json/record.h"

namespace app::admin::apis {

// From local midnight of the first day to 23:59:59 of the last, as the
// statistics' 32-bit Unix seconds.
struct DayRange {
  uint32_t start = 0;
  uint32_t end = 0;
};

// The range of the first two texts (further ones are ignored). Fewer than
// two texts fail with kNeedFirstAndLastDay, a text that is not a day with
// the day parser's text.
std::expected<DayRange, std::string> ReadDayRange(const std::vector<std::string>& days);

// Writes `error` to the request logger and answers code 500 with it.
void AnswerFailure(platform::http::Context& c, const std::string& error);

// Binds and validates `record` from the query string; a failure is written
// to the request logger and answered with code 500 and its text (false).
template <platform::record::Record R>
bool BindQueryOrAnswer(platform::http::Context& c, R& record) {
  auto r = platform::http::bind::FromQuery(c, record);
  if (r) r = platform::http::bind::Validate(record);
  if (!r) AnswerFailure(c, r.error());
  return r.has_value();
}

template <class R>
boost::json::value ListOrNull(const std::vector<R>& rows) {
  return rows.empty() ? boost::json::value(nullptr) : platform::record::to_json(rows);
}

}  // namespace app::admin::apis
