#include "app/admin/game/dao/ltv.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "common/service/error.h"
#include "util/clock.h"
#include "util/date.h"

namespace app::admin::game::dao::globalAccountDao {

namespace {

using platform::mongo::Document;
constexpr std::chrono::seconds kReadLimit{5};
// A failed rebuild still removes its staging collection, even when its own
// time is up.
constexpr std::chrono::seconds kCleanUpLimit{2};

// Shared by every pipeline that reads the event log, here and in the
// queries that check the matrix against its definition.
constexpr std::string_view kParseFunction = R"(function (message) {
  try {
    const event = JSON.parse(message);
    return { EventName: event.EventName || null, ArgMap: event.ArgMap || {} };
  } catch (e) {
    return { EventName: null, ArgMap: {} };
  }
})";

// One write per line, so the lines of a rebuild never mix with others.
void PrintLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string Fixed2(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string DayText(int64_t instant) { return util::GetStrDate(static_cast<uint32_t>(instant)); }

// The day (0 = kLTVStart's) holding `time`, for days 0..last only.
std::optional<int64_t> DayOf(double time, int64_t last) {
  if (!std::isfinite(time) || time < static_cast<double>(kLTVStart)) return std::nullopt;
  const double span = (time - static_cast<double>(kLTVStart)) / static_cast<double>(kLTVDay);
  if (span >= static_cast<double>(last + 1)) return std::nullopt;
  auto day = static_cast<int64_t>(span);
  // The division may round across a day's edge; the edges themselves are exact.
  const auto start_of = [](int64_t d) { return static_cast<double>(kLTVStart + d * kLTVDay); };
  while (day > 0 && start_of(day) > time) --day;
  while (day < last && start_of(day + 1) <= time) ++day;
  return day;
}

// What a rebuild keeps of one user.
struct UserDays {
  std::optional<double> first_creation;
  std::map<int64_t, double> paid;  // day -> the day's payments (hundredths)
  std::set<int64_t> active;        // days with a login or a role creation
};

// A stored event as the one read projects it.
struct StoredEvent {
  std::string EventName;
  std::optional<int64_t> userid;
  std::optional<double> timestamp;
  boost::json::value amount;
  static constexpr auto kFields = std::tuple{
      platform::record::field(&StoredEvent::EventName, "EventName"),
      platform::record::field(&StoredEvent::userid, "userid"),
      platform::record::field(&StoredEvent::timestamp, "timestamp"),
      platform::record::field(&StoredEvent::amount, "amount"),
  };
};

Document Int64List(std::initializer_list<int64_t> values) {
  Document list;
  int i = 0;
  for (int64_t v : values) list.Int64(std::to_string(i++), v);
  return list;
}

// The events a rebuild needs, read once.
common::service::Result<std::vector<LTVEvent>> ReadEvents(const Reader& reader, const LTVDays& days) {
  std::vector<LTVEvent> events;
  auto read = reader.Aggregate("local_logs", LTVEventsPipeline(days.end),
                               [&](const Document& doc) -> common::service::Result<> {
                                 if (auto event = ReadLTVEvent(doc)) events.push_back(*event);
                                 return {};
                               });
  if (!read)
    return common::service::Fault((read.error().started ? "Decode new users err: " : "Aggregate new users err: ") +
                                  read.error().error.text);
  return events;
}

Document DropCommand(const std::string& collection) {
  Document drop;
  drop.Text("drop", collection);
  return drop;
}

// Puts `rows` in place of the stored matrix in one step: into a staging
// collection first, then renamed over the matrix. A server that refuses the
// rename gets the old rows deleted and the new ones inserted right away.
common::service::Result<> ReplaceMatrix(const GameDb& global, const std::vector<Document>& rows, LTVRebuilds& rebuilds,
                                        Clock::time_point deadline) {
  platform::mongo::Client& client = *global.client;
  const std::string& db = global.name;
  // Each step as a call of the run: a server lost by one fails the next at once.
  const auto left = [&] { return global.Within(Left(deadline)); };
  constexpr std::string_view kCleared = "[INFO] Cleared payment_retention_matrix\n";
  const std::string clear_err = "failed to clear payment_retention_matrix: ";
  if (rows.empty()) {
    if (auto r = client.DeleteMany(db, kLTVCollection, Document{}, left()); !r)
      return common::service::Fault(clear_err + r.error().text);
    PrintLine(kCleared);
    return {};
  }

  const std::string staging = rebuilds.StagingName();
  // Tried even after the run lost the server: a staging collection left
  // behind stays for good.
  const auto drop_staging = [&] {
    (void)client.RunCommand(db, DropCommand(staging),
                            std::max<std::chrono::milliseconds>(Left(deadline), kCleanUpLimit));
  };
  if (auto r = client.Insert(db, staging, rows, left()); !r) {
    drop_staging();
    return common::service::Fault("Insert LTV row err: " + r.error().text);
  }
  Document rename;
  rename.Text("renameCollection", db + "." + staging)
      .Text("to", db + "." + std::string(kLTVCollection))
      .Bool("dropTarget", true);
  auto renamed = client.Command("admin", rename, left());
  if (renamed) {
    PrintLine(kCleared);
    return {};
  }
  if (!renamed.error().refused) {
    drop_staging();
    return common::service::Fault(clear_err + renamed.error().text);
  }
  drop_staging();
  if (auto r = client.DeleteMany(db, kLTVCollection, Document{}, left()); !r)
    return common::service::Fault(clear_err + r.error().text);
  PrintLine(kCleared);
  if (auto r = client.Insert(db, kLTVCollection, rows, left()); !r)
    return common::service::Fault("Insert LTV row err: " + r.error().text);
  return {};
}

}  // namespace

// The process id and the salt set the rebuilds of this process apart from
// other processes' over the same database, the count those of one state,
// and the salt those of two states of one process.
LTVRebuilds::LTVRebuilds() : salt_(std::random_device{}()) {}

bool LTVRebuilds::Begin() {
  bool idle = false;
  return running_.compare_exchange_strong(idle, true);
}

void LTVRebuilds::End() { running_ = false; }

std::string LTVRebuilds::StagingName() {
  return std::string(kLTVCollection) + "_rebuild_" + std::to_string(getpid()) + "_" + std::to_string(salt_) + "_" +
         std::to_string(next_++);
}

LTVDays LTVDaysAt(int64_t now) {
  LTVDays days;
  days.end = ((now + 28800) / kLTVDay) * kLTVDay + 57600;
  days.day_count = (days.end - kLTVStart) / kLTVDay;
  return days;
}

Document LTVParseStage() {
  Document function;
  function.Text("body", kParseFunction).Array("args", TextList({"$message"})).Text("lang", "js");
  Document parsed;
  parsed.Doc("$function", function);
  Document fields;
  fields.Doc("Parsed", parsed);
  Document stage;
  stage.Doc("$addFields", fields);
  return stage;
}

Document LTVServerFilter() {
  Document nin;
  nin.Array("$nin", Int64List({excludedServerIDs[0], excludedServerIDs[1]}));
  return nin;
}

Document LTVEventsPipeline(int64_t end) {
  Document names;
  names.Array("$in", TextList({"rolecreate", "rolelogin", "payorder"}));
  // Role creations of all time, since a cohort is the day of a user's
  // earliest one; logins and payments only where a row or the next-day
  // count of a cohort can see them.
  Document creation;
  creation.Text("Parsed.EventName", "rolecreate");
  Document window;
  window.Int64("$gte", kLTVStart).Int64("$lt", end + kLTVDay);
  Document in_window;
  in_window.Doc("Parsed.ArgMap.timestamp", window);
  Document either;
  either.Doc("0", creation).Doc("1", in_window);
  Document match;
  match.Doc("Parsed.EventName", names).Doc("Parsed.ArgMap.serverid", LTVServerFilter()).Array("$or", either);
  Document project;
  project.Int32("_id", 0)
      .Text("EventName", "$Parsed.EventName")
      .Text("userid", "$Parsed.ArgMap.userid")
      .Text("timestamp", "$Parsed.ArgMap.timestamp")
      .Text("amount", "$Parsed.ArgMap.amount");
  Document match_stage;
  match_stage.Doc("$match", match);
  Document project_stage;
  project_stage.Doc("$project", project);
  Document pipeline;
  pipeline.Doc("0", LTVParseStage()).Doc("1", match_stage).Doc("2", project_stage);
  return pipeline;
}

std::optional<LTVEvent> ReadLTVEvent(const Document& doc) {
  auto stored = ReadRecord<StoredEvent>(doc);
  if (!stored || !stored->userid) return std::nullopt;
  LTVEvent event;
  if (stored->EventName == "rolecreate")
    event.kind = LTVEvent::Kind::kRoleCreate;
  else if (stored->EventName == "rolelogin")
    event.kind = LTVEvent::Kind::kRoleLogin;
  else if (stored->EventName == "payorder")
    event.kind = LTVEvent::Kind::kPayOrder;
  else
    return std::nullopt;
  event.user = *stored->userid;
  if (stored->timestamp) {
    event.time = *stored->timestamp;
  } else {
    // The database orders a missing time before every number, so a role
    // creation without one is its user's earliest and places the user on no
    // registration day; any other event without a time falls into no day.
    if (event.kind != LTVEvent::Kind::kRoleCreate) return std::nullopt;
    event.time = -std::numeric_limits<double>::infinity();
  }
  // A payment without a number still makes its user a payer of the day.
  if (stored->amount.is_number()) event.amount = stored->amount.to_number<double>();
  return event;
}

std::vector<records::LTVData> ComputeLTVRows(const std::vector<LTVEvent>& events, const LTVDays& days,
                                             const LTVPrint& print) {
  // Days a count can look at: the registration days and the day after the last.
  const int64_t last_day = std::max<int64_t>(days.day_count + 1, 0);
  std::unordered_map<int64_t, UserDays> users;
  for (const auto& e : events) {
    UserDays& user = users[e.user];
    if (e.kind == LTVEvent::Kind::kRoleCreate && (!user.first_creation || e.time < *user.first_creation))
      user.first_creation = e.time;
    const auto day = DayOf(e.time, last_day);
    if (!day) continue;
    if (e.kind == LTVEvent::Kind::kPayOrder)
      user.paid[*day] += e.amount;
    else
      user.active.insert(*day);
  }

  std::map<int64_t, std::vector<std::pair<int64_t, const UserDays*>>> cohorts;
  for (const auto& [id, user] : users) {
    if (!user.first_creation) continue;
    if (auto day = DayOf(*user.first_creation, days.day_count)) cohorts[*day].emplace_back(id, &user);
  }

  std::vector<records::LTVData> rows;
  for (int64_t i = 0; i <= days.day_count; ++i) {
    const int64_t reg = kLTVStart + i * kLTVDay;
    const std::string reg_text = DayText(reg);
    print("[DEBUG] Processing regDate: " + reg_text + ", timestamp range: " + std::to_string(reg) + " - " +
          std::to_string(reg + kLTVDay) + "\n");
    auto found = cohorts.find(i);
    if (found == cohorts.end()) {
      print("[INFO] " + reg_text + ": no new users found\n");
      continue;
    }
    auto& members = found->second;
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto size = static_cast<int32_t>(members.size());
    print("[INFO] " + reg_text + ": " + std::to_string(size) + " new users\n");

    // Pay days i .. day_count - 1: the registration day through today.
    const int64_t pay_days = days.day_count - i;
    std::vector<int32_t> payers(pay_days), active(pay_days);
    std::vector<double> amount(pay_days);
    int32_t second_day = 0;
    for (const auto& [id, user] : members) {
      if (user->active.contains(i + 1)) ++second_day;
      for (auto it = user->paid.lower_bound(i); it != user->paid.end() && it->first < i + pay_days; ++it) {
        ++payers[it->first - i];
        amount[it->first - i] += it->second / 100;
      }
      if (!user->paid.contains(i)) continue;
      for (auto it = user->active.lower_bound(i); it != user->active.end() && *it < i + pay_days; ++it)
        ++active[*it - i];
    }

    double cumulative = 0;
    for (int64_t j = 0; j < pay_days; ++j) {
      cumulative += amount[j];
      records::LTVData row;
      row.RegisterDate = reg_text;
      row.PayDate = DayText(reg + j * kLTVDay);
      row.NewUserCount = size;
      row.PaidUserCount = payers[j];
      row.ActiveUserCount = active[j];
      row.PayRate = Fixed2(static_cast<double>(payers[j]) / static_cast<double>(size) * 100);
      row.Amount = Fixed2(amount[j]);
      row.LTV = Fixed2(cumulative / static_cast<double>(size));
      row.SecondDayActiveCount = second_day;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

Document LTVRowDocument(const records::LTVData& row) {
  Document doc;
  doc.Text("register_date", row.RegisterDate)
      .Text("pay_date", row.PayDate)
      .Int32("new_user_count", row.NewUserCount)
      .Int32("paid_user_count", row.PaidUserCount)
      .Int64("active_user_count", row.ActiveUserCount)
      .Text("pay_rate", row.PayRate)
      .Text("amount", row.Amount)
      .Text("ltv", row.LTV)
      .Int64("second_day_active_count", row.SecondDayActiveCount);
  return doc;
}

common::service::Result<> GenerateLTVData(const GameDb& global, LTVRebuilds& rebuilds,
                                          std::chrono::milliseconds limit) {
  if (!rebuilds.Begin()) return common::service::Fault(std::string("GenerateLTVData is already running"));
  struct Release {
    LTVRebuilds& rebuilds;
    ~Release() { rebuilds.End(); }
  } release{rebuilds};

  const auto deadline = Clock::now() + limit;
  if (!global.client)
    return common::service::Fault(std::string("failed to clear payment_retention_matrix: no global MongoDB client"));

  const LTVDays days = LTVDaysAt(util::clock::NowSeconds());
  PrintLine("[INFO] Processing " + std::to_string(days.day_count + 1) + " days, from " + DayText(kLTVStart) + " to " +
            DayText(days.end) + "\n");
  PrintLine("[INFO] StartTimestamp: " + std::to_string(kLTVStart) + ", EndTimestamp: " + std::to_string(days.end) +
            "\n");

  // The events are taken by value, so that they are freed before the matrix is written.
  return ReadEvents(Reader(global, deadline), days)
      .transform([&](std::vector<LTVEvent> events) {
        std::vector<Document> stored;
        for (const auto& row : ComputeLTVRows(events, days, PrintLine)) stored.push_back(LTVRowDocument(row));
        return stored;
      })
      .and_then([&](const std::vector<Document>& stored) { return ReplaceMatrix(global, stored, rebuilds, deadline); })
      .transform([] { PrintLine("[INFO] GenerateLTVData finished successfully.\n"); });
}

common::service::Result<LTVPage> GetLTVData(const GameDb& global) {
  const Reader reader(global, kReadLimit);
  if (!reader.client())
    return common::service::Fault(std::string("GetLTVData CountDocuments err: no global MongoDB client"));

  LTVPage page;
  auto total = reader.Count(kLTVCollection, Document{});
  if (!total) return common::service::Fault("GetLTVData CountDocuments err: " + total.error().text);
  page.total = *total;
  PrintLine("TotalLTVDataNum:" + std::to_string(page.total) + "\n");

  std::string decode_error;
  auto found = reader.Find(kLTVCollection, Document{}, {}, [&](const Document& doc) -> common::service::Result<> {
    records::LTVData row;
    if (auto r = platform::record::from_json(boost::json::value(doc.ToJson()), row); !r) {
      decode_error = "GetLTVData Decode err: " + r.error().text;
      return std::unexpected(decode_error);
    }
    page.list.push_back(std::move(row));
    return {};
  });
  if (!found) {
    if (!decode_error.empty()) return common::service::Fault(decode_error);
    return common::service::Fault((found.error().started ? "GetLTVData Cursor err: " : "GetLTVData Find err: ") +
                                  found.error().error.text);
  }
  return page;
}

}  // namespace app::admin::game::dao::globalAccountDao
