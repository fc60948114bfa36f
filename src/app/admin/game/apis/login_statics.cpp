/*
 * Answers the daily active figures of the current month and the retention rows of a chosen range.
 * Both handlers work out their days first and hand the bounds to the statistics service; a
 * retention query that is malformed, reversed or too long is refused before the service is
 * reached.
 */
#include "app/admin/game/apis/login_statics.h"

#include <cstdio>
#include <ctime>

#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"
#include "common/service/error.h"
#include "util/clock.h"

namespace app::admin::game::apis {

namespace {

constexpr std::string_view kInvalidDate = "invalide date";
constexpr int64_t kDay = 24 * 3600;
constexpr int64_t kLongestRention = 90 * kDay;

// Local midnight of the first day of the month `month` (1-12, or 13 for
// January of the next year).
util::Time first_of_month(int year, int month) {
  // GetDau asks for the current month plus one, so in December 2025 month 13 comes in and turns
  // into 2026-01-01.
  if (month > 12) ++year, month -= 12;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-01", year, month);
  return util::GetDateFromStr(text).value_or(util::Time{});
}

// The two days of "query" ("2025-01-01,2025-03-31"), or the answered refusal.
common::service::Result<DayRange> rention_range(Api& e, const std::string& query) {
  if (query.empty()) {
    const util::Time today = util::GetCurDate();
    return DayRange{util::Time::from_unix(today.unix_seconds() - 7 * kDay), today};
  }
  std::vector<std::string> days;
  // Empty parts are kept, so "2025-01-01," gives two texts and passes the count below, leaving the
  // empty one to the day parser. At the last part comma is npos, and the oversized length makes
  // substr take all that remains.
  for (size_t from = 0;;) {
    const size_t comma = query.find(',', from);
    days.push_back(query.substr(from, comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (days.size() != 2) {
    e.Log().Error("GetRention: " + std::to_string(days.size()) + " days in the query, want 2");
    return std::unexpected(std::string(kInvalidDate));
  }
  auto range = ReadDayRange(days);
  if (!range) return range;
  const int64_t span = range->end.unix_seconds() - range->start.unix_seconds();
  if (span < 0) {
    e.Log().Error("GetRention: the last day lies before the first");
    return std::unexpected(std::string(kInvalidDate));
  }
  // A span equal to the limit passes: 2025-01-01 to 2025-04-01 is 31 + 28 + 31 = 90 days, and one
  // day more is refused.
  if (span > kLongestRention) {
    e.Log().Error("GetRention: more than 90 days asked for");
    return std::unexpected(std::string("查询时间超过3个月"));
  }
  return range;
}

}  // namespace

void LoginFigures::GetDau(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) -> Result<Reply> {
    const std::time_t now = util::clock::NowSeconds();
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence + 1 for this month and + 2 for the next.
    const util::Time start = first_of_month(tm.tm_year + 1900, tm.tm_mon + 1);
    const util::Time end = first_of_month(tm.tm_year + 1900, tm.tm_mon + 2);
    return Reply{platform::record::list_or_null(statics().GetDau(start, end)), "查询成功"};
  });
}

void LoginFigures::GetRention(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api& e) {
    return rention_range(e, c.DefaultQuery("query", "")).transform([&](const auto& range) {
      return Reply{platform::record::list_or_null(statics().GetRention(range.start, range.end)), "查询成功"};
    });
  });
}

}  // namespace app::admin::game::apis
