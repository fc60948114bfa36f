/*
 * Turns the daily action records into two views: one row per record, and one row per day with
 * counts per action column. Both read through the same dao call, which sorts by ascending day and
 * gives an empty list after a failed find, so neither view can tell failure from no data. The
 * second view keys days by their date text, so records whose times print alike fall together.
 */
#include <map>
#include <set>
#include <string>

#include "app/admin/game/areas/statics_service.h"
#include "app/admin/game/dao/action_dao.h"
#include "app/admin/game/dao/statics_dao.h"

namespace app::admin::game::areas {

std::vector<records::SysUserAction> StaticsService::GetUserAction(uint32_t start, uint32_t end) const {
  std::vector<records::SysUserAction> out;
  for (const auto& record : dao::GetUserActionStatics(statics_, start, end)) {
    records::SysUserAction user{.AccountId = record.AccountId, .StaticsTime = dao::GetDateString(record.StaticsTime)};
    for (const auto& action : record.Actions)
      user.Actions.push_back(std::to_string(action.Id) + ", " + std::to_string(action.UpdateTime) + ", " +
                             action.Params);
    out.push_back(std::move(user));
  }
  return out;
}

std::vector<records::SysUserActionStatics> StaticsService::GetUserActionStatics(uint32_t start, uint32_t end) const {
  std::vector<std::string> days;  // in the order first read
  std::map<std::string, std::map<std::string, uint32_t>> counts_of_day;
  for (const auto& record : dao::GetUserActionStatics(statics_, start, end)) {
    const std::string day = dao::GetDateString(record.StaticsTime);
    // An existing day is left untouched; `first` is true only for a new one, so `days` holds each
    // day once.
    auto [counts, first] = counts_of_day.try_emplace(day);
    if (first) days.push_back(day);
    // An account counts once per column however often it did the action.
    std::set<std::string> columns;
    // A record with column A twice and column B once adds one to each.
    for (const auto& action : record.Actions) columns.insert(records::GetColName(action));
    for (const auto& column : columns) ++counts->second[column];
  }
  std::vector<records::SysUserActionStatics> out;
  for (const auto& day : days) {
    records::SysUserActionStatics statics{.StaticsTime = day};
    // The inner map puts the columns in order of their names.
    for (const auto& [column, num] : counts_of_day[day]) statics.Data.push_back({.Action = column, .Num = num});
    out.push_back(std::move(statics));
  }
  return out;
}

}  // namespace app::admin::game::areas
