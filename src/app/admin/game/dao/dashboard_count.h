// The figures of one calendar day counted from the game's event log
// ("local_logs" of the global database): new, active and paying users and
// revenue, over all game servers together and per game server.
//
// Every count runs one aggregation whose first stage parses the event's
// JSON text on the database, so each call reads the whole collection; each
// is bound by a limit of 3 seconds. A count never raises: a failure is
// logged at error level and the count gives 0 or an empty list, but it also
// says that it failed, so that no caller stores figures built from it over
// figures that were counted.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/dashboard.h"
#include "common/service/error.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao {

// A count of one day. On failure `value` is 0 or empty and `failure` holds
// the line that was logged.
template <class T>
struct Counted {
  T value{};
  std::string failure;
  bool failed() const { return !failure.empty(); }
};

using DailyNum = Counted<int64_t>;
using DailyNums = Counted<std::vector<records::TempDailyNum>>;

// Every count takes the day as "2006-01-02", cut in the local time zone;
// despite the names, each counts the day it is given.
DailyNum CountTodayNewUserNum(const GameDb& global, std::string_view date);
DailyNums CountTodayNewUserNumGroupByServerID(const GameDb& global, std::string_view date);
DailyNum CountTodayActiveUserNum(const GameDb& global, std::string_view date);
DailyNums CountTodayActiveUserNumByServerID(const GameDb& global, std::string_view date);
DailyNum CountTodayRechargeUserNum(const GameDb& global, std::string_view date);
DailyNums CountTodayRechargeUserNumByServerID(const GameDb& global, std::string_view date);
DailyNum CountTodayRechargeTotalNum(const GameDb& global, std::string_view date);
DailyNums CountTodayRechargeTotalNumByServerID(const GameDb& global, std::string_view date);

// ------------------------------------------------------ what they send

enum class Figure { kNewUsers, kActiveUsers, kRechargeUsers, kRecharge };
enum class Spread { kAllServers, kPerServer };

// From local midnight of the day to the next local midnight (23 or 25 hours
// across a daylight-saving change), in Unix seconds; the end is outside.
struct DayWindow {
  int64_t start = 0;
  int64_t end = 0;
};
// The parser's text when `date` names no day.
common::service::Result<DayWindow> DayWindowOf(std::string_view date);

// The function the database runs on each event's "message": the object the
// JSON text denotes, or an empty object when there is no text or it is not
// JSON (such an event then meets no condition).
extern const std::string_view kParseMessage;

// The whole pipeline of one count, stages keyed "0", "1", ...
platform::mongo::Document CountPipeline(Figure figure, Spread spread, const DayWindow& window);

}  // namespace app::admin::game::dao
