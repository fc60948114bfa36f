// The daily dashboard records in "dashboard" of the global database: one
// record per day and game server with events that day, and one per day for
// all servers (server id -1), computed from the day's counts. Today's
// records are rewritten by every dashboard request, yesterday's by the
// dashboard job.
//
// One record per key (date, dashboardtype, serverid): every write is an
// update-or-insert of that key; writers of one key in this process take
// turns, a unique index keeps writers of other processes to one record, and
// an insert refused by that index is tried once more as the update it then is.
//
// No figure built from a failed count is ever stored: a day keeps what was
// last counted until a count succeeds again.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/dao/dashboard_count.h"
#include "app/admin/game/records/dashboard.h"
#include "common/service/error.h"
#include "platform/mongo/bson.h"
#include "platform/mongo/client.h"

namespace app::admin::game::dao {

using records::ServerDailyDashBoard;
using records::SimpleDailyDashBoard;

// The all-server record of `date` as counted now (never absent); rates set.
Counted<ServerDailyDashBoard> GetServerDailyDashBoardByDateForceQuery(const GameDb& global, std::string_view date);

// Server id -> the record of `date` as counted now, for every server with
// an event that day; rates not set.
Counted<std::map<int64_t, ServerDailyDashBoard>> GetServerDailyDashBoardByDateForceQueryGroupByServerID(
    const GameDb& global, std::string_view date);

// Every stored daily record, all dates and servers; empty when the store
// cannot be read (logged). A document that does not read is left out.
std::vector<ServerDailyDashBoard> QueryAllServerDailyDashBoards(const GameDb& global);

// The stored all-server record of `date`; none (logged) when there is none
// or it cannot be read.
std::optional<ServerDailyDashBoard> QueryAllServerDailyDashBoardByDate(const GameDb& global, std::string_view date);

// Counts `date` per server and stores each server's record, all writes
// within 3 seconds; a failed write is logged and the next one follows. When
// a count fails nothing is written and the count's line is returned.
common::service::Result<> RecalServerDailyDashBoardByDateAndServerID(const GameDb& global, std::string_view date);

// Today's dashboard by util::clock (never absent): today's figures, their
// changes, and every stored record with today's all-server record as
// counted now. Today's all-server record is stored unless a count failed.
SimpleDailyDashBoard GetTodaySimpleDailyDashboard(const GameDb& global);

// The dashboard job's work: yesterday's records counted and stored again.
// An error when a count or the all-server write failed; yesterday then
// keeps its stored figures.
common::service::Result<> GetYesterdayDailyDashboard(const GameDb& global);

// Makes sure of the unique index on (date, dashboardtype, serverid). Stored
// duplicates keep it from being made: that is logged and the store goes on.
void EnsureDashboardIndex(const GameDb& global);

// ------------------------------------------------------------ the parts

// Paying users and revenue per active user and revenue per paying user;
// each rate stays 0 while its divisor is not above 0.
void ApplyRates(ServerDailyDashBoard& record);

// (today - old) * 100 / old in whole percent, 0 while old is not above 0.
int64_t Change(int64_t today, int64_t old);

// "日" for Sunday .. "六" for Saturday, of the local day of `at`.
std::string WeekDayOf(std::time_t at);

// The documents of one write of `record`: the key it is selected by, and
// the update that sets its ten figures (and, on insert, an ltv of 0).
platform::mongo::Document DashboardKey(const ServerDailyDashBoard& record);
platform::mongo::Document DashboardUpdate(const ServerDailyDashBoard& record);

// The update-or-insert of `record`, to end by `deadline`.
common::service::Result<> UpsertServerDailyDashBoard(const GameDb& global, const ServerDailyDashBoard& record,
                                                     std::chrono::steady_clock::time_point deadline);

// The index EnsureDashboardIndex asks for.
platform::mongo::IndexSpec DashboardIndexSpec();

}  // namespace app::admin::game::dao
