#include "app/admin/game/apis/online_chart.h"

#include <charconv>

#include "app/admin/game/apis/dto/online_chart.h"
#include "app/admin/game/apis/game_figures.h"
#include "app/admin/game/apis/game_request.h"
#include "util/date.h"

namespace app::admin::game::apis {

namespace {

constexpr int64_t kMinutesOfDay = 24 * 60;
// Beyond any hour or minute of a day, and small enough that hours × 60 +
// minutes cannot overflow.
constexpr int64_t kFarOutside = int64_t{1} << 40;

// An optional sign and decimal digits; any other text is 0. A number too
// large to hold reads as far outside the day, not as 0, so that it is
// refused rather than taken for midnight.
int64_t part_value(std::string_view part) {
  const bool negative = !part.empty() && part.front() == '-';
  if (!part.empty() && (part.front() == '-' || part.front() == '+')) part.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || end != part.data() + part.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return 0;
  const int64_t magnitude =
      ec == std::errc::result_out_of_range || value > uint64_t(kFarOutside) ? kFarOutside : static_cast<int64_t>(value);
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<uint32_t> MinuteOfDay(std::string_view time) {
  const size_t colon = time.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view rest = time.substr(colon + 1);
  const int64_t minute = part_value(time.substr(0, colon)) * 60 + part_value(rest.substr(0, rest.find(':')));
  if (minute < 0 || minute >= kMinutesOfDay) return std::nullopt;
  return static_cast<uint32_t>(minute);
}

void SysOnline::ListServer(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) {
    return online().ListServer().transform([](const auto& listed) {
      return Reply{platform::record::list_or_null(listed), "查询成功"};
    });
  });
}

void SysOnline::GetOnlineCount(platform::http::Context& c) const {
  using Req = dto::SysGetOnlineCountReq;
  Serve(c, kConsoleQueryRecord<Req>, kGameFailure, "", [&](Api&, const Req& req) -> Result<Reply> {
    const auto& times = req.TimeRange;
    if (times.size() < 2) return common::service::Fault(std::string(kNeedFirstAndLastDay));
    if (times[0].find(':') == std::string::npos || times[1].find(':') == std::string::npos)
      return common::service::Fault(std::string(kTimeWithoutColon));
    const auto start = MinuteOfDay(times[0]), end = MinuteOfDay(times[1]);
    if (!start || !end) return common::service::Fault(std::string(kTimeOutsideDay));
    const auto chart = online().GetOnlineCount(util::GetCurDateString(), req.ServerId, req.ChannelId, *start, *end);
    return Reply{platform::record::to_json(chart), "查询成功"};
  });
}

}  // namespace app::admin::game::apis
