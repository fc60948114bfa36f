/*
 * Combines the day's counts into dashboard records, stores them under one key per date, type and
 * server, and reads them back for comparison. Live records come from the count functions, and a
 * failure among them travels along in Counted so that the writers store nothing built on it. All
 * writes go through UpsertServerDailyDashBoard, which relies on the turns shared through GameDb
 * within the process and on the unique index between processes, so EnsureDashboardIndex belongs
 * before the first write. GetTodaySimpleDailyDashboard serves the current view and also stores
 * today's totals; GetYesterdayDailyDashboard settles the finished day, totals first and then each
 * server.
 */
#include "app/admin/game/dao/dashboard_dao.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "common/service/error.h"
#include "common/service/unique_guard.h"
#include "platform/log/log.h"
#include "util/clock.h"
#include "util/date.h"

namespace app::admin::game::dao {

namespace {

using platform::mongo::Document;

constexpr std::string_view kDashboard = "dashboard";
// Limits one read; for writes it is the span of a deadline, which
// RecalServerDailyDashBoardByDateAndServerID shares among all the servers of a day.
constexpr std::chrono::seconds kStoreLimit{3};
constexpr std::chrono::seconds kIndexLimit{10};
constexpr std::string_view kNoGlobalClient = "no global MongoDB client";
constexpr std::string_view kTimeUp = "operation exceeded its time limit";
constexpr std::string_view kWriteError = "RecalServerDailyDashBoardByDateAndServerID error:";

// One line of its own on standard output, in one write, after whatever the
// process's buffered output holds.
void PrintFlushedLine(const std::string& line) {
  // Flushes both the stream's buffer and stdio's, as earlier output may wait in either one.
  std::cout.flush();
  std::fflush(stdout);
  platform::log::StdoutLine(line);
}

// Joins the non-empty texts with "; ", so "a", "" and "b" give "a; b". The result is empty exactly
// when every count succeeded, which is what Counted::failed() tests. The pointers must not be
// null.
std::string Joined(std::initializer_list<const std::string*> failures) {
  std::string out;
  for (const std::string* f : failures) {
    if (f->empty()) continue;
    if (!out.empty()) out += "; ";
    out += *f;
  }
  return out;
}

// Sets only the three fields that make up the key; the figures keep the type's defaults. Lookups
// use it too, so reads and writes build the same key.
ServerDailyDashBoard NewRecord(std::string_view date, int64_t server_id) {
  ServerDailyDashBoard r;
  r.DashboardType = records::kDailyDashboard;
  r.Date = std::string(date);
  r.ServerID = server_id;
  return r;
}

}  // namespace

// ------------------------------------------------------------ the parts

void ApplyRates(ServerDailyDashBoard& r) {
  // With 200 active users, 10 paying and a revenue of 500, this gives a ConversionRate of 0.05 (a
  // fraction, not a percentage), an Arpu of 2.5 and an Arppu of 50. Without the casts the first
  // would be cut to 0. A rate whose divisor is 0 is left as it was, so call this on a record whose
  // rates are still unset.
  if (r.ActiveUserNumber > 0) {
    r.ConversionRate = static_cast<double>(r.RechargeUserNumber) / static_cast<double>(r.ActiveUserNumber);
    r.Arpu = static_cast<double>(r.RechargeNumber) / static_cast<double>(r.ActiveUserNumber);
  }
  // Tested apart from the active users: a payment is not a login, so a day can have paying users
  // and no active ones.
  if (r.RechargeUserNumber > 0)
    r.Arppu = static_cast<double>(r.RechargeNumber) / static_cast<double>(r.RechargeUserNumber);
}

// The change in whole percent, cut toward zero: 150 after 120 gives 25, and 2 after 3 gives -33.
// Multiplying before dividing matters, as 30 / 120 alone would already be 0. Without a positive
// old figure there is no base, and the answer is 0.
int64_t Change(int64_t today, int64_t old) {
  if (old <= 0) return 0;
  return (today - old) * 100 / old;
}

std::string WeekDayOf(std::time_t at) {
  // Indexed by tm_wday, which counts from Sunday as 0, so Sunday has to stay first.
  static constexpr const char* kDays[] = {"日", "一", "二", "三", "四", "五", "六"};
  std::tm local{};
  localtime_r(&at, &local);
  return kDays[local.tm_wday];
}

// These are the fields of the unique index in DashboardIndexSpec. The two must change together, or
// an upsert's filter no longer picks out exactly one record.
Document DashboardKey(const ServerDailyDashBoard& record) {
  return WriteRecord(record, {"date", "dashboardtype", "serverid"});
}

Document DashboardUpdate(const ServerDailyDashBoard& record) {
  // A record's date, type and server are its key and its ltv belongs to
  // whoever fills it: an update sets the figures alone.
  Document update;
  // $setOnInsert takes effect only when the upsert creates the record, so a new one starts with
  // the default ltv and a later update leaves the stored value alone. The database rejects an
  // update that names one field under both operators, so ltv must stay out of the $set list.
  update
      .Doc("$set", WriteRecord(record, {"newusernumber", "activeusernumber", "rechargeusernumber", "rechargenumber",
                                        "conversionrate", "newconversionusernum", "newconversionrate",
                                        "newrechargenumber", "arpu", "arppu"}))
      .Doc("$setOnInsert", WriteRecord(ServerDailyDashBoard{}, {"ltv"}));
  return update;
}

platform::mongo::IndexSpec DashboardIndexSpec() {
  platform::mongo::IndexSpec spec;
  spec.keys.Int32("date", 1).Int32("dashboardtype", 1).Int32("serverid", 1);
  spec.name = "date_1_dashboardtype_1_serverid_1";
  spec.unique = true;
  return spec;
}

// A failure is logged and not returned, so the caller goes on without the index. Then nothing
// stops two processes from inserting the same key, as the turns in UpsertServerDailyDashBoard hold
// within one process only.
void EnsureDashboardIndex(const GameDb& global) {
  if (!global.client) return;
  if (auto r = global.client->CreateIndexes(global.name, kDashboard, DashboardIndexSpec(), kIndexLimit); !r)
    global.log.Error("dashboard createUniqueIndex err:" + r.error().text);
}

common::service::Result<> UpsertServerDailyDashBoard(const GameDb& global, const ServerDailyDashBoard& record,
                                                     Clock::time_point deadline) {
  if (!global.client) return std::unexpected(std::string(kNoGlobalClient));
  const Document key = DashboardKey(record);
  const Document update = DashboardUpdate(record);
  // Writers of one key in this process take turns, so that two of them
  // never both find no record and both insert one.
  const auto turn = global.writers->Hold(kDashboard, record.Date + '/' + std::to_string(record.ServerID));
  for (int attempt = 1;; ++attempt) {
    // Worked out after the turn is obtained and again before a retry, so waiting counts against
    // the deadline: of 3000 ms, 1200 spent waiting leave 1800 for the call. The cast cuts to whole
    // milliseconds, so less than one left counts as none.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A limit of 0 would mean none at all.
    if (left.count() <= 0) return std::unexpected(std::string(kTimeUp));
    // The `true` asks for an insert when no record has the key.
    auto r = global.client->UpdateOne(global.name, kDashboard, key, update, true, global.Within(left));
    if (r) return {};
    // Another process inserted the key between our look and our insert:
    // the record now exists and the same update changes it.
    if (attempt == 1 && platform::mongo::IsDuplicateKey(r.error().text)) continue;
    // Any other error, or a second duplicate, ends here, so the loop makes at most two attempts.
    return std::unexpected(r.error().text);
  }
}

// ------------------------------------------------------------ live records

Counted<ServerDailyDashBoard> GetServerDailyDashBoardByDateForceQuery(const GameDb& global, std::string_view date) {
  // Gives a record even when counts fail: a failed figure is 0 and the rates are worked out from
  // what there is. Callers must look at failed() before storing it. The four counts share the
  // GameDb's outages, so after one finds the server unreachable the others fail at once.
  Counted<ServerDailyDashBoard> out{.value = NewRecord(date, records::kAllServers), .failure = {}};
  auto& r = out.value;
  const DailyNum created = CountTodayNewUserNum(global, date);
  const DailyNum active = CountTodayActiveUserNum(global, date);
  const DailyNum paying = CountTodayRechargeUserNum(global, date);
  const DailyNum revenue = CountTodayRechargeTotalNum(global, date);
  r.NewUserNumber = created.value;
  r.ActiveUserNumber = active.value;
  r.RechargeUserNumber = paying.value;
  r.RechargeNumber = revenue.value;
  ApplyRates(r);
  out.failure = Joined({&created.failure, &active.failure, &paying.failure, &revenue.failure});
  return out;
}

Counted<std::map<int64_t, ServerDailyDashBoard>> GetServerDailyDashBoardByDateForceQueryGroupByServerID(
    const GameDb& global, std::string_view date) {
  Counted<std::map<int64_t, ServerDailyDashBoard>> out;
  // Merges one list into the map by server, with the pointer to member choosing the field to set.
  // A server gets its record the first time any list names it; figures from lists that lack it
  // keep their defaults. So a server with logins but no payments still has a record.
  auto fill = [&](const DailyNums& rows, int64_t ServerDailyDashBoard::*figure) {
    for (const auto& row : rows.value) {
      auto [it, added] = out.value.try_emplace(row.ServerID);
      if (added) it->second = NewRecord(date, row.ServerID);
      it->second.*figure = row.Number;
    }
  };
  const DailyNums created = CountTodayNewUserNumGroupByServerID(global, date);
  const DailyNums active = CountTodayActiveUserNumByServerID(global, date);
  const DailyNums paying = CountTodayRechargeUserNumByServerID(global, date);
  const DailyNums revenue = CountTodayRechargeTotalNumByServerID(global, date);
  fill(created, &ServerDailyDashBoard::NewUserNumber);
  fill(active, &ServerDailyDashBoard::ActiveUserNumber);
  fill(paying, &ServerDailyDashBoard::RechargeUserNumber);
  fill(revenue, &ServerDailyDashBoard::RechargeNumber);
  // The map may hold figures from the counts that worked, so it is complete only when this is
  // empty. The rates are not set here; the caller applies them.
  out.failure = Joined({&created.failure, &active.failure, &paying.failure, &revenue.failure});
  return out;
}

// ------------------------------------------------------------ stored records

std::vector<ServerDailyDashBoard> QueryAllServerDailyDashBoards(const GameDb& global) {
  auto fail = [&global](std::string_view error) {
    global.log.Error("QueryAllServerDailyDashBoards collection.Find err:" + std::string(error));
    return std::vector<ServerDailyDashBoard>{};
  };
  if (!global.client) return fail(kNoGlobalClient);
  Document filter;
  // Selects by type alone, so the all-server records and those of single servers come back
  // together, for all dates.
  filter.Int32("dashboardtype", static_cast<int32_t>(records::kDailyDashboard));
  std::vector<ServerDailyDashBoard> out;
  auto r =
      Reader(global, kStoreLimit).Find(kDashboard, filter, {}, [&](const Document& doc) -> common::service::Result<> {
        // A document that does not read is left out, and the empty result lets the search go on.
        if (auto record = ReadRecord<ServerDailyDashBoard>(doc)) out.push_back(*record);
        return {};
      });
  // Drops the records read before the failure. The caller sees an empty list, the same as for an
  // empty store; only the log tells them apart.
  if (!r) return fail(r.error().error.text);
  return out;
}

std::optional<ServerDailyDashBoard> QueryAllServerDailyDashBoardByDate(const GameDb& global, std::string_view date) {
  auto fail = [&](std::string_view error) {
    global.log.Error("GetSimpleDailyDashboard date:" + std::string(date) + " GetAccount err:" + std::string(error));
    return std::nullopt;
  };
  if (!global.client) return fail(kNoGlobalClient);
  // There are three ways to end without a record: the read fails, no document has the key, or the
  // document does not read. Each logs its own text and gives nullopt. The outer level of `doc` is
  // the read's success, the inner one whether a document was found.
  auto doc = Reader(global, kStoreLimit).FindOne(kDashboard, DashboardKey(NewRecord(date, records::kAllServers)));
  if (!doc) return fail(doc.error().text);
  if (!*doc) return fail("no document in result");
  auto record = ReadRecord<ServerDailyDashBoard>(**doc);
  if (!record) return fail("the stored record does not read");
  return record;
}

// ------------------------------------------------------------ writers

common::service::Result<> RecalServerDailyDashBoardByDateAndServerID(const GameDb& global, std::string_view date) {
  auto live = GetServerDailyDashBoardByDateForceQueryGroupByServerID(global, date);
  // One failed count stops the whole day from being stored, since its missing figure would
  // overwrite a counted one with a default.
  if (live.failed()) return std::unexpected(live.failure);
  // Set after the counts, so that their time is not taken from the writes. All servers share it:
  // once it has passed, each remaining write fails without reaching the database.
  const auto deadline = Clock::now() + kStoreLimit;
  for (auto& [server, record] : live.value) {
    ApplyRates(record);
    // A failed write is logged and the loop goes on to the next server, so the success returned
    // below means that the counts worked, not that every record was stored.
    if (auto r = UpsertServerDailyDashBoard(global, record, deadline); !r)
      global.log.Error(std::string(kWriteError) + r.error().text);
  }
  return {};
}

SimpleDailyDashBoard GetTodaySimpleDailyDashboard(const GameDb& global) {
  SimpleDailyDashBoard out;
  // Today, yesterday and last week all come from this one reading, so they stay in step even if
  // midnight passes during the counts.
  const std::time_t now = util::clock::NowSeconds();
  out.Date = util::GetDayText(now);
  const std::string yesterday = util::GetDayText(now, -1);
  const std::string last_week = util::GetDayText(now, -7);
  out.WeekDay = WeekDayOf(now);

  out.UpdateTime = util::clock::NowSeconds();
  auto today = GetServerDailyDashBoardByDateForceQuery(global, out.Date);
  // A reference into `today`, used until the end of the function, so `today` must not be moved
  // from before then.
  const ServerDailyDashBoard& live = today.value;
  out.NewUserNumber = live.NewUserNumber;
  out.ActiveUserNumber = live.ActiveUserNumber;
  out.RechargeUserNumber = live.RechargeUserNumber;
  out.RechargeNumber = live.RechargeNumber;

  // Without a stored record the comparisons keep their defaults. Today is still running, so 40 new
  // users so far against yesterday's 100 give -60.
  if (auto old = QueryAllServerDailyDashBoardByDate(global, yesterday)) {
    out.NewUserDailyCompare = Change(live.NewUserNumber, old->NewUserNumber);
    out.ActiveUserDailyCompare = Change(live.ActiveUserNumber, old->ActiveUserNumber);
    out.RechargeUserDailyCompare = Change(live.RechargeUserNumber, old->RechargeUserNumber);
    out.RechargeDailyCompare = Change(live.RechargeNumber, old->RechargeNumber);
  }
  if (auto old = QueryAllServerDailyDashBoardByDate(global, last_week)) {
    out.NewUserWeeklyCompare = Change(live.NewUserNumber, old->NewUserNumber);
    out.ActiveUserWeeklyCompare = Change(live.ActiveUserNumber, old->ActiveUserNumber);
    out.RechargeUserWeeklyCompare = Change(live.RechargeUserNumber, old->RechargeUserNumber);
    out.RechargeWeeklyCompare = Change(live.RechargeNumber, old->RechargeNumber);
  }

  // By (date, server): the list's order, and one record per key even when
  // the store holds several (the last read stays).
  std::map<std::pair<std::string, int64_t>, ServerDailyDashBoard> records;
  // The key copies Date before the record is moved, as the move happens only inside the call, once
  // both arguments exist.
  for (auto& stored : QueryAllServerDailyDashBoards(global))
    records.insert_or_assign({stored.Date, stored.ServerID}, std::move(stored));

  // Figures of a failed count are shown but never stored over counted ones.
  if (!today.failed()) {
    if (auto r = UpsertServerDailyDashBoard(global, live, Clock::now() + kStoreLimit); !r)
      global.log.Error(std::string(kWriteError) + r.error().text);
  }
  // Replaces today's stored record in the list whether or not the write above succeeded, so the
  // list agrees with the figures at the top.
  records.insert_or_assign({live.Date, live.ServerID}, live);

  out.DailyServerDashboards.reserve(records.size());
  for (auto& [key, record] : records) out.DailyServerDashboards.push_back(std::move(record));
  return out;
}

common::service::Result<> GetYesterdayDailyDashboard(const GameDb& global) {
  const std::string yesterday = util::GetDayText(util::clock::NowSeconds(), -1);
  PrintFlushedLine(" [INFO]GetDailyDashBoard job count date:" + yesterday);
  auto live = GetServerDailyDashBoardByDateForceQuery(global, yesterday);
  if (live.failed()) return std::unexpected(live.failure);
  // The deadline starts after the count, so a slow count does not shorten the time for the write.
  auto stored = UpsertServerDailyDashBoard(global, live.value, Clock::now() + kStoreLimit);
  if (!stored) global.log.Error(std::string(kWriteError) + stored.error().text);
  // The per-server records are counted and stored only once the all-server record is in place. If
  // that write failed, its error is returned as well as logged; otherwise the result is that of
  // the per-server step.
  return stored.and_then([&] { return RecalServerDailyDashBoardByDateAndServerID(global, yesterday); });
}

}  // namespace app::admin::game::dao
