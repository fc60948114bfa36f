// What the views of the game figures (logins, reports, series, funnels,
// online counts) share in their requests: the day texts of a range.
#pragma once

#include <cstdint>
#include <string_view>

namespace app::admin::apis {

// The refusal of a range that does not name both its first and its last
// day, the same in every view.
inline constexpr std::string_view kNeedFirstAndLastDay = "请选择开始日期和结束日期";

// The Unix seconds of local midnight of the day text `d`, cut to 32 bits.
// A text that is not a day reads as the zero time (year 1), 2288912640 cut
// to 32 bits, which matches no statistics day.
uint32_t GetDateFromStr(std::string_view d);

}  // namespace app::admin::apis
