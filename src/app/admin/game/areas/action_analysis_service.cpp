#include "app/admin/game/areas/action_analysis_service.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "app/admin/game/dao/action_dao.h"
#include "app/admin/game/dao/statics_dao.h"
#include "platform/version/version.h"
#include "util/date.h"

namespace app::admin::game::areas {

namespace {

using records::ChannelActionAnalysis;
using records::StaticsAction;
using AccountTexts = std::unordered_set<std::string>;
using ChannelActions = std::map<uint32_t, std::vector<StaticsAction>>;

const std::vector<StaticsAction> kNoActions;

const std::vector<StaticsAction>& actions_of(const ChannelActions& day, uint32_t channel) {
  auto it = day.find(channel);
  return it == day.end() ? kNoActions : it->second;
}

ChannelActionAnalysis row(uint32_t day, uint32_t channel, std::string para, uint32_t total) {
  return {.Date = util::GetStrDate(day),
          .ChannelId = static_cast<int32_t>(channel),
          .Para = std::move(para),
          .Total = total};
}

// The figures of one day that several channels' rows need, each read at
// most once per request and only when a row needs it: the day's new
// accounts (as decimal texts, the way the events name accounts) and the
// day's device events.
class DayReads {
 public:
  DayReads(const dao::GameDb& statics, int32_t channelId, uint32_t day)
      : statics_(statics), channelId_(channelId), day_(day) {}

  // A failed read gives no new accounts: every event then counts as old.
  const AccountTexts& NewAccounts() {
    if (!new_accounts_) {
      new_accounts_.emplace();
      for (const auto& dnu : dao::GetDnuData(statics_, channelId_, day_, day_))
        new_accounts_->insert(std::to_string(dnu.AccountId));
    }
    return *new_accounts_;
  }

  const ChannelActions& DeviceEvents() {
    if (!device_events_) {
      const auto end = util::GetDateEnd(util::Time::from_unix(day_)).unix_seconds();
      auto grouped = dao::GetActionData(statics_, channelId_, kDeviceAction, day_, static_cast<uint32_t>(end));
      auto it = grouped.find(day_);
      device_events_ = it == grouped.end() ? ChannelActions{} : std::move(it->second);
    }
    return *device_events_;
  }

 private:
  const dao::GameDb& statics_;
  int32_t channelId_;
  uint32_t day_;
  std::optional<AccountTexts> new_accounts_;
  std::optional<ChannelActions> device_events_;
};

uint32_t count_new_accounts(const std::vector<StaticsAction>& events, const AccountTexts& fresh) {
  std::set<std::string_view> accounts;
  for (const auto& e : events)
    if (fresh.contains(e.AccountId)) accounts.insert(e.AccountId);
  return static_cast<uint32_t>(accounts.size());
}

// The devices of the new accounts are those their device events carry; an
// event of an old account counts when it was done on one of them.
uint32_t count_new_devices(const std::vector<StaticsAction>& events, const std::vector<StaticsAction>& device_events,
                           const AccountTexts& fresh) {
  std::set<std::string_view> new_devices;
  for (const auto& e : device_events)
    if (fresh.contains(e.AccountId)) new_devices.insert(e.DevId);
  std::set<std::string_view> devices;
  for (const auto& e : events)
    if (new_devices.contains(e.DevId)) devices.insert(e.DevId);
  return static_cast<uint32_t>(devices.size());
}

using Rows = std::vector<ChannelActionAnalysis>;

// The rows of the days of [start, end] that have events of the action, in
// day order and, within a day, in the order of `channels`: a channel
// without events of the day gets a row with Total 0, the others the rows
// that `rows_of` adds.
template <class RowsOfChannel>
Rows rows_by_day_and_channel(const dao::GameDb& statics, int32_t channelId, uint32_t actionType, uint32_t start,
                             uint32_t end, const std::vector<uint32_t>& channels, const RowsOfChannel& rows_of) {
  const auto totalData = dao::GetActionData(statics, channelId, actionType, start, end);
  Rows rows;
  for (uint32_t day : dao::DaysOf(start, end)) {
    auto found = totalData.find(day);
    if (found == totalData.end()) continue;
    DayReads reads(statics, channelId, day);
    for (uint32_t channel : channels) {
      const auto& events = actions_of(found->second, channel);
      if (events.empty())
        rows.push_back(row(day, channel, {}, 0));
      else
        rows_of(day, channel, events, reads, rows);
    }
  }
  return rows;
}

}  // namespace

bool IsCountedByDevice(uint32_t actionType) {
  return actionType == 103 || actionType == 104 || actionType == 300 || actionType == 302;
}

std::vector<ChannelActionAnalysis> ActionAnalysisService::GetActionList(int32_t channelId, uint32_t actionType,
                                                                        uint32_t start, uint32_t end,
                                                                        const std::vector<uint32_t>& channels) const {
  if (actionType == kGuideAction) return getGuideAction(channelId, actionType, start, end, channels);
  return getCommonAction(channelId, actionType, start, end, channels);
}

std::vector<ChannelActionAnalysis> ActionAnalysisService::getCommonAction(int32_t channelId, uint32_t actionType,
                                                                          uint32_t start, uint32_t end,
                                                                          const std::vector<uint32_t>& channels) const {
  return rows_by_day_and_channel(
      statics_, channelId, actionType, start, end, channels,
      [&](uint32_t day, uint32_t channel, const std::vector<StaticsAction>& events, DayReads& reads, Rows& rows) {
        const AccountTexts& fresh = reads.NewAccounts();
        const uint32_t total = IsCountedByDevice(actionType)
                                   ? count_new_devices(events, actions_of(reads.DeviceEvents(), channel), fresh)
                                   : count_new_accounts(events, fresh);
        rows.push_back(row(day, channel, {}, total));
      });
}

std::vector<ChannelActionAnalysis> ActionAnalysisService::getGuideAction(int32_t channelId, uint32_t actionType,
                                                                         uint32_t start, uint32_t end,
                                                                         const std::vector<uint32_t>& channels) const {
  return rows_by_day_and_channel(
      statics_, channelId, actionType, start, end, channels,
      [](uint32_t day, uint32_t channel, const std::vector<StaticsAction>& events, DayReads& reads, Rows& rows) {
        const AccountTexts& fresh = reads.NewAccounts();
        std::vector<std::string> steps;  // in the order each first appeared
        std::map<std::string, std::set<std::string>> accounts_of_step;
        for (const auto& e : events) {
          if (!fresh.contains(e.AccountId)) continue;
          auto [it, first] = accounts_of_step.try_emplace(e.Paras);
          if (first) steps.push_back(e.Paras);
          it->second.insert(e.AccountId);
        }
        std::stable_sort(steps.begin(), steps.end(), platform::version::Less);
        for (const auto& step : steps)
          rows.push_back(row(day, channel, step, static_cast<uint32_t>(accounts_of_step[step].size())));
      });
}

std::vector<ChannelActionAnalysis> ActionAnalysisService::GetActionList(int32_t channelId, uint32_t actionType,
                                                                        uint32_t start, uint32_t end) const {
  std::vector<uint32_t> listed = channels_.For(channelId);
  if (channelId != dao::kAllChannels) listed.push_back(static_cast<uint32_t>(channelId));
  return GetActionList(channelId, actionType, start, end, listed);
}

}  // namespace app::admin::game::areas
