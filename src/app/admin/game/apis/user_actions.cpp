#include "app/admin/game/apis/user_actions.h"

#include <string>
#include <vector>

#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"
#include "util/date.h"

namespace app::admin::game::apis {

namespace {

// The first and the last day as the statistics' Unix seconds of their
// local midnights.
struct QueryDays {
  uint32_t start = 0;
  uint32_t end = 0;
};

// The days of "query" ("<first day>,<last day>", each as local midnight;
// further parts ignored), or today twice without one. A "query" without a
// "," fails with kNeedFirstAndLastDay.
Result<QueryDays> query_days(const platform::http::Context& c) {
  const std::string query = c.Query("query").value_or("");
  if (query.empty()) {
    const auto today = static_cast<uint32_t>(util::GetCurDate().unix_seconds());
    return QueryDays{.start = today, .end = today};
  }
  const size_t comma = query.find(',');
  if (comma == std::string::npos) return common::service::Fault(std::string(kNeedFirstAndLastDay));
  const std::string_view rest = std::string_view(query).substr(comma + 1);
  return QueryDays{.start = GetDateFromStr(std::string_view(query).substr(0, comma)),
                   .end = GetDateFromStr(rest.substr(0, rest.find(',')))};
}

template <class Read>
void answer_user_actions(platform::http::Context& c, const Read& read) {
  Serve(c, common::api::kNoRequest, FailureAnswer::ErrorText(), "查询成功", [&](Api&) {
    return query_days(c).transform(
        [&](const QueryDays& days) { return platform::record::list_or_null(read(days.start, days.end)); });
  });
}

}  // namespace

void UserActions::GetUserAction(platform::http::Context& c) const {
  answer_user_actions(c, [&](uint32_t start, uint32_t end) { return statics().GetUserAction(start, end); });
}

void UserActions::GetUserActionStatics(platform::http::Context& c) const {
  answer_user_actions(c, [&](uint32_t start, uint32_t end) { return statics().GetUserActionStatics(start, end); });
}

}  // namespace app::admin::game::apis
