// The action funnel: for one action and a range of days, how many of each
// day's new accounts of each channel did it; for the guide action, how many
// reached each guide step.
#pragma once

#include <cstdint>
#include <vector>

#include "app/admin/game/areas/channels.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/action_figures.h"

namespace app::admin::game::areas {

// The action whose events carry the guide step in their parameter.
inline constexpr uint32_t kGuideAction = 400;
// The action whose events name the devices of the accounts.
inline constexpr uint32_t kDeviceAction = 304;

// Whether the action counts devices rather than accounts.
bool IsCountedByDevice(uint32_t actionType);

class ActionAnalysisService {
 public:
  // Over the statistics database.
  explicit ActionAnalysisService(dao::GameDb statics, Channels channels = Channels())
      : statics_(std::move(statics)), channels_(std::move(channels)) {}

  // The rows of the days in [start, end] that have events of the action:
  // per day, one row per channel of `channels` in its order (a channel
  // without events: Total 0). `channelId` selects the events and the new
  // accounts read (kAllChannels: every channel).
  std::vector<records::ChannelActionAnalysis> GetActionList(int32_t channelId, uint32_t actionType, uint32_t start,
                                                            uint32_t end, const std::vector<uint32_t>& channels) const;
  // The same for the channels `channelId` shows (Channels::For), then the
  // channel itself unless it is kAllChannels.
  std::vector<records::ChannelActionAnalysis> GetActionList(int32_t channelId, uint32_t actionType, uint32_t start,
                                                            uint32_t end) const;

 private:
  std::vector<records::ChannelActionAnalysis> getCommonAction(int32_t channelId, uint32_t actionType, uint32_t start,
                                                              uint32_t end,
                                                              const std::vector<uint32_t>& channels) const;
  // One row per guide step that the day's new accounts of a channel
  // reached, the steps in dotted-version order.
  std::vector<records::ChannelActionAnalysis> getGuideAction(int32_t channelId, uint32_t actionType, uint32_t start,
                                                             uint32_t end, const std::vector<uint32_t>& channels) const;

  dao::GameDb statics_;
  Channels channels_;
};

}  // namespace app::admin::game::areas
