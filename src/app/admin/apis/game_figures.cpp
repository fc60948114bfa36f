#include "app/admin/apis/game_figures.h"

#include "util/date.h"

namespace app::admin::apis {

namespace {
// 0001-01-01 00:00:00 UTC in Unix seconds.
constexpr int64_t kZeroTime = -62135596800;
}  // namespace

uint32_t GetDateFromStr(std::string_view d) {
  auto day = util::GetDateFromStr(d);
  const int64_t secs = day ? day->unix_seconds() : kZeroTime;
  return static_cast<uint32_t>(static_cast<uint64_t>(secs));
}

}  // namespace app::admin::apis
