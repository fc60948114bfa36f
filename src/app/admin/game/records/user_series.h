// The answers of the login figures: the daily active users of a month, the
// login retention table, and the per-channel daily report and user series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::records {

// One point of the daily-active-users chart.
struct Dau {
  std::string Day;     // day text
  uint32_t Count = 0;  // login records of that day
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(Dau, Day, {.json = "x"}),
      BRANDEL_FIELD(Dau, Count, {.json = "y"}),
  };
};

// One row of the login retention table: the accounts active on a day and,
// for each of the 30 days after it, how many of them came back.
struct SysRention {
  std::string Day;
  uint32_t NewUserNum = 0;
  std::vector<uint32_t> Rention;       // 30 counts, day 1 .. day 30
  std::vector<std::string> RetionStr;  // the same as "count|share%"
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysRention, Day),
      BRANDEL_FIELD(SysRention, NewUserNum),
      BRANDEL_FIELD(SysRention, Rention, {.json = "rentions"}),
      BRANDEL_FIELD(SysRention, RetionStr, {.json = "rentionRate"}),
  };
};

// One day and channel of the daily report: new accounts, active accounts,
// and how many of the new accounts log in 1, 2, 6, 14 and 29 days later.
struct ChannelDailyReport {
  std::string Date;
  uint32_t ChannelId = 0;
  uint32_t DNU = 0;
  uint32_t DAU = 0;
  uint32_t Retention2 = 0;
  uint32_t Retention3 = 0;
  uint32_t Retention7 = 0;
  uint32_t Retention15 = 0;
  uint32_t Retention30 = 0;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(ChannelDailyReport, Date, {.json = "Date"}),
      BRANDEL_FIELD(ChannelDailyReport, ChannelId, {.json = "ChannelId"}),
      BRANDEL_FIELD(ChannelDailyReport, DNU, {.json = "DNU"}),
      BRANDEL_FIELD(ChannelDailyReport, DAU, {.json = "DAU"}),
      BRANDEL_FIELD(ChannelDailyReport, Retention2, {.json = "Retention2"}),
      BRANDEL_FIELD(ChannelDailyReport, Retention3, {.json = "Retention3"}),
      BRANDEL_FIELD(ChannelDailyReport, Retention7, {.json = "Retention7"}),
      BRANDEL_FIELD(ChannelDailyReport, Retention15, {.json = "Retention15"}),
      BRANDEL_FIELD(ChannelDailyReport, Retention30, {.json = "Retention30"}),
  };
};

// The counts of a series: 1 .. 29, 44 and 59 days after the row's day;
// null for a day without any login record.
using SeriesCounts = std::optional<std::vector<uint32_t>>;

// One day and channel of the new-user series.
struct ChannelNewDau {
  std::string Date;
  uint32_t ChannelId = 0;
  uint32_t Dnu = 0;
  SeriesCounts Dau;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(ChannelNewDau, Date, {.json = "Date"}),
      BRANDEL_FIELD(ChannelNewDau, ChannelId, {.json = "ChannelId"}),
      BRANDEL_FIELD(ChannelNewDau, Dnu, {.json = "Dnu"}),
      BRANDEL_FIELD(ChannelNewDau, Dau, {.json = "Dau"}),
  };
};

// One day and channel of the active-user series.
struct ChannelActiveDau {
  std::string Date;
  uint32_t ChannelId = 0;
  uint32_t Dau = 0;
  SeriesCounts DauList;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(ChannelActiveDau, Date, {.json = "Date"}),
      BRANDEL_FIELD(ChannelActiveDau, ChannelId, {.json = "ChannelId"}),
      BRANDEL_FIELD(ChannelActiveDau, Dau, {.json = "Dau"}),
      BRANDEL_FIELD(ChannelActiveDau, DauList, {.json = "DauList"}),
  };
};

}  // namespace app::admin::game::records
