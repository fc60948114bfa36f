/*
 * Turns the two day texts of a request into 32-bit Unix seconds and reports failures to both the
 * request log and the client.
 */
#include "app/admin/apis/figure_views.h"

#include "app/admin/apis/game_figures.h"
#include "platform/http/response.h"
#include "util/date.h"

namespace app::admin::apis {

std::expected<DayRange, std::string> ReadDayRange(const std::vector<std::string>& days) {
  if (days.size() < 2) return std::unexpected(std::string(kNeedFirstAndLastDay));
  auto first = util::GetDateFromStr(days[0]);
  if (!first) return std::unexpected(first.error());
  auto last = util::GetDateFromStr(days[1]);
  if (!last) return std::unexpected(last.error());
  // GetDateEnd moves the second midnight to that day's last second, so naming one day twice covers
  // that whole day.
  return DayRange{.start = static_cast<uint32_t>(first->unix_seconds()),
                  .end = static_cast<uint32_t>(util::GetDateEnd(*last).unix_seconds())};
}

void AnswerFailure(platform::http::Context& c, const std::string& error) {
  c.Log().Error(error);
  platform::http::response::Error(c, 500, error);
}

}  // namespace app::admin::apis
