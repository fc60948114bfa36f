// The daily dashboard: the figures of one day counted from the game's event
// log, stored per game server and for all servers in "dashboard" of the
// global database, and today's view of them.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

// The only kind of dashboard record there is: one calendar day.
inline constexpr int64_t kDailyDashboard = 1;
// The server id of the record that covers all game servers.
inline constexpr int64_t kAllServers = -1;

// One stored daily record; stored keys and JSON keys alike are the
// lower-cased field names.
struct ServerDailyDashBoard {
  int64_t DashboardType = kDailyDashboard;
  int64_t NewUserNumber = 0;
  int64_t ActiveUserNumber = 0;
  int64_t RechargeUserNumber = 0;
  int64_t RechargeNumber = 0;  // revenue, in whole units of currency
  double ConversionRate = 0;   // paying users / active users, a fraction
  int64_t NewConversionUserNum = 0;
  double NewConversionRate = 0;
  int64_t NewRechargeNumber = 0;
  double Arpu = 0;
  double Arppu = 0;
  double Ltv = 0;
  std::string Date;  // "2006-01-02"
  int64_t ServerID = kAllServers;
  static constexpr auto kFields = std::tuple{
      field(&ServerDailyDashBoard::DashboardType, "DashboardType", {.json = "dashboardtype"}),
      field(&ServerDailyDashBoard::NewUserNumber, "NewUserNumber", {.json = "newusernumber"}),
      field(&ServerDailyDashBoard::ActiveUserNumber, "ActiveUserNumber", {.json = "activeusernumber"}),
      field(&ServerDailyDashBoard::RechargeUserNumber, "RechargeUserNumber", {.json = "rechargeusernumber"}),
      field(&ServerDailyDashBoard::RechargeNumber, "RechargeNumber", {.json = "rechargenumber"}),
      field(&ServerDailyDashBoard::ConversionRate, "ConversionRate", {.json = "conversionrate"}),
      field(&ServerDailyDashBoard::NewConversionUserNum, "NewConversionUserNum", {.json = "newconversionusernum"}),
      field(&ServerDailyDashBoard::NewConversionRate, "NewConversionRate", {.json = "newconversionrate"}),
      field(&ServerDailyDashBoard::NewRechargeNumber, "NewRechargeNumber", {.json = "newrechargenumber"}),
      field(&ServerDailyDashBoard::Arpu, "Arpu", {.json = "arpu"}),
      field(&ServerDailyDashBoard::Arppu, "Arppu", {.json = "arppu"}),
      field(&ServerDailyDashBoard::Ltv, "Ltv", {.json = "ltv"}),
      field(&ServerDailyDashBoard::Date, "Date", {.json = "date"}),
      field(&ServerDailyDashBoard::ServerID, "ServerID", {.json = "serverid"}),
  };
};

// Today's dashboard: today's all-server figures, their change in percent
// against yesterday and against the same weekday a week earlier, and every
// stored daily record.
struct SimpleDailyDashBoard {
  int64_t NewUserNumber = 0;
  int64_t NewUserDailyCompare = 0;
  int64_t NewUserWeeklyCompare = 0;
  int64_t ActiveUserNumber = 0;
  int64_t ActiveUserDailyCompare = 0;
  int64_t ActiveUserWeeklyCompare = 0;
  int64_t RechargeUserNumber = 0;
  int64_t RechargeUserDailyCompare = 0;
  int64_t RechargeUserWeeklyCompare = 0;
  int64_t RechargeNumber = 0;
  int64_t RechargeDailyCompare = 0;
  int64_t RechargeWeeklyCompare = 0;
  int64_t UpdateTime = 0;  // Unix seconds
  std::string Date;
  std::string WeekDay;  // "日" (Sunday) .. "六" (Saturday)
  std::vector<ServerDailyDashBoard> DailyServerDashboards;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SimpleDailyDashBoard, NewUserNumber),
      BRANDEL_FIELD(SimpleDailyDashBoard, NewUserDailyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, NewUserWeeklyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, ActiveUserNumber),
      BRANDEL_FIELD(SimpleDailyDashBoard, ActiveUserDailyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, ActiveUserWeeklyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, RechargeUserNumber),
      BRANDEL_FIELD(SimpleDailyDashBoard, RechargeUserDailyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, RechargeUserWeeklyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, RechargeNumber),
      BRANDEL_FIELD(SimpleDailyDashBoard, RechargeDailyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, RechargeWeeklyCompare),
      BRANDEL_FIELD(SimpleDailyDashBoard, UpdateTime),
      BRANDEL_FIELD(SimpleDailyDashBoard, Date),
      BRANDEL_FIELD(SimpleDailyDashBoard, WeekDay),
      BRANDEL_FIELD(SimpleDailyDashBoard, DailyServerDashboards),
  };
};

// One row of a per-server count.
struct TempDailyNum {
  int64_t ServerID = 0;
  int64_t Number = 0;
  static constexpr auto kFields = std::tuple{
      field(&TempDailyNum::ServerID, "ServerID", {.json = "serverid"}),
      field(&TempDailyNum::Number, "Number", {.json = "number"}),
  };
};

}  // namespace app::admin::game::records
