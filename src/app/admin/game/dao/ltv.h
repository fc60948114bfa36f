// The LTV payment-retention matrix of the global database: its rebuild from
// the event log "local_logs" and its read.
//
// The rebuild reads the events it needs in one aggregation and computes
// every row in the process: running an aggregation per registration day and
// per pay day would cost a full scan (with the JavaScript parse of every
// message) per pair of days, which grows with the square of the days and
// outruns any time limit after a few months. The rows are then put in place
// in one step, so a reader sees the previous matrix or the new one, never a
// part of either, and a failed rebuild leaves the previous one.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/ltv.h"
#include "common/service/error.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao::globalAccountDao {

inline constexpr std::string_view kLTVCollection = "payment_retention_matrix";
// 2025-10-16 00:00 at UTC+8, the first registration day; days are spans of
// kLTVDay seconds from it, so each begins at midnight UTC+8.
inline constexpr int64_t kLTVStart = 1760544000;
inline constexpr int64_t kLTVDay = 86400;
// Game servers whose events never count.
inline constexpr std::array<int64_t, 2> excludedServerIDs{16382, 16383};
inline constexpr std::chrono::seconds kLTVRebuildLimit{480};

// The rebuilds of one game state: one runs at a time, and each stages its
// rows in a collection of its own, also across processes that share the
// database. Safe to use from any thread.
class LTVRebuilds {
 public:
  LTVRebuilds();
  LTVRebuilds(const LTVRebuilds&) = delete;
  LTVRebuilds& operator=(const LTVRebuilds&) = delete;

  // Whether the caller may run a rebuild (false while another runs); one
  // that may ends it with End.
  bool Begin();
  void End();
  // A staging collection's name that no other rebuild uses.
  std::string StagingName();

 private:
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> next_{0};
  const uint32_t salt_;
};

// Rebuilds the matrix from the event log within `limit` for the whole of it,
// taking "now" from util::clock, and prints its progress to standard output.
// One rebuild of `rebuilds` at a time: a call while another runs fails at
// once with "GenerateLTVData is already running" and touches nothing.
common::service::Result<> GenerateLTVData(const GameDb& global, LTVRebuilds& rebuilds,
                                          std::chrono::milliseconds limit = kLTVRebuildLimit);

struct LTVPage {
  std::vector<records::LTVData> list;  // in stored order
  int64_t total = 0;                   // counted before the rows are read
};

// The whole matrix, within five seconds.
common::service::Result<LTVPage> GetLTVData(const GameDb& global);

// ------------------------------------------------- parts of the rebuild

// The days of a rebuild at Unix time `now`.
struct LTVDays {
  int64_t end = 0;        // the start of tomorrow at UTC+8
  int64_t day_count = 0;  // days from kLTVStart to `end`; registration days run 0..day_count
};
LTVDays LTVDaysAt(int64_t now);

// One event of the log as the matrix uses it.
struct LTVEvent {
  enum class Kind : uint8_t { kRoleCreate, kRoleLogin, kPayOrder };
  Kind kind = Kind::kRoleCreate;
  int64_t user = 0;
  double time = 0;    // Unix seconds, as stored (compared, never cut); -inf when absent
  double amount = 0;  // hundredths of a unit; 0 when the event carries no number
};

// The "$addFields" stage that parses every event's message text into
// "Parsed" ({EventName, ArgMap}) with server-side JavaScript.
platform::mongo::Document LTVParseStage();
// The condition that leaves out the events of excludedServerIDs (events
// without a server id pass): {"$nin": [16382, 16383]}.
platform::mongo::Document LTVServerFilter();
// The one read of a rebuild ending at `end`: the parse stage, then every
// role creation and the logins and payments that can fall into a row, each
// projected to {EventName, userid, timestamp, amount}.
platform::mongo::Document LTVEventsPipeline(int64_t end);
// One result document of LTVEventsPipeline; nothing when its user id is not
// an integer or its time not a number, since such an event can fall into
// no day of any cohort. A role creation without a time still reads: it is
// its user's earliest, which keeps the user out of every cohort.
std::optional<LTVEvent> ReadLTVEvent(const platform::mongo::Document& doc);

// Every row of the matrix, registration day then pay day, with the lines
// of each registration day handed to `print`.
using LTVPrint = std::function<void(std::string_view)>;
std::vector<records::LTVData> ComputeLTVRows(const std::vector<LTVEvent>& events, const LTVDays& days,
                                             const LTVPrint& print);

// A row as stored: the five texts as strings, the cohort and payer counts as
// int32, the active counts as int64.
platform::mongo::Document LTVRowDocument(const records::LTVData& row);

}  // namespace app::admin::game::dao::globalAccountDao
