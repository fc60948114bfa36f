// What the views of the game figures (logins, reports, series, funnels,
// loss tables, online counts) share in their requests and answers: the day
// texts of a range, a query bound without the console database, and lists
// answered as null when empty or with their total.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/api/serve.h"
#include "common/service/error.h"
#include "platform/http/bind.h"
#include "platform/http/context.h"
#include "platform/json/record.h"
#include "util/date.h"

namespace app::admin::game::apis {

// The refusal of a range that does not name both its first and its last
// day, the same in every view.
inline constexpr std::string_view kNeedFirstAndLastDay = "请选择开始日期和结束日期";

// The Unix seconds of local midnight of the day text `d`, cut to 32 bits.
// A text that is not a day reads as the zero time (year 1), 2288912640 cut
// to 32 bits, which matches no statistics day.
uint32_t GetDateFromStr(std::string_view d);

// The first and the last day of a range, read from the first two texts
// (more are ignored) as local midnights. The error is the answer's text:
// kNeedFirstAndLastDay for fewer than two texts, else the day parser's.
struct DayRange {
  util::Time start, end;
  // As the statistics' 32-bit Unix seconds: local midnight of the first day,
  // and 23:59:59 of the last.
  uint32_t first_second() const;
  uint32_t last_second() const;
};
common::service::Result<DayRange> ReadDayRange(const std::vector<std::string>& texts);

// The binder (see common::api::Serve) of a record R bound and validated
// from the query string alone, without the console database; the first
// failure is written to the request logger and answered code 500.
template <platform::record::Record R>
struct QueryAlone {
  std::optional<R> operator()(common::api::Api& e) const {
    R record{};
    auto r = platform::http::bind::FromQuery(e.Context(), record);
    if (r) r = platform::http::bind::Validate(record);
    if (r) return record;
    common::api::FailureAnswer::ErrorText().Logged().Answer(e, r.error());
    return std::nullopt;
  }
};

// A page answered as {"list": its rows (none: null), "total": its count},
// under "查询成功".
template <class Page>
common::api::Result<common::api::Reply> ListAndTotal(const common::api::Result<Page>& page) {
  return page.transform([](const Page& rows) {
    boost::json::object data;
    data["list"] = platform::record::list_or_null(rows.list);
    data["total"] = rows.total;
    return common::api::Reply{std::move(data), "查询成功"};
  });
}

}  // namespace app::admin::game::apis
