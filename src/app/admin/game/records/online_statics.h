// Players online per server and minute ("statics_online" of the statistics
// database) and the game servers they play on ("serverInfo" of the global
// database), both written by other systems; the chart built from them.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

// The players of one channel online in a minute.
struct ChannelOnlineCount {
  uint32_t ChannelId = 0;
  uint32_t Count = 0;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(ChannelOnlineCount, ChannelId),
      BRANDEL_FIELD(ChannelOnlineCount, Count),
  };
};

// The online players of one server in one minute of a day.
struct OnlineCount {
  std::string Date;  // eight digits: year, month, day
  uint32_t ServerId = 0;
  uint32_t Minute = 0;  // of the day, 0 for 00:00
  std::vector<ChannelOnlineCount> Data;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(OnlineCount, Date),
      BRANDEL_FIELD(OnlineCount, ServerId),
      BRANDEL_FIELD(OnlineCount, Minute),
      BRANDEL_FIELD(OnlineCount, Data),
  };
};

// One game server as the global database lists it; shown as stored, under
// the field names.
struct ServerInfo {
  uint32_t ServerId = 0;
  std::string ServerName;
  uint32_t Registnum = 0;
  uint32_t Limitnum = 0;
  uint32_t OnlineNum = 0;
  std::string StrStatus;
  static constexpr auto kFields = std::tuple{
      field(&ServerInfo::ServerId, "ServerId"),   field(&ServerInfo::ServerName, "ServerName"),
      field(&ServerInfo::Registnum, "Registnum"), field(&ServerInfo::Limitnum, "Limitnum"),
      field(&ServerInfo::OnlineNum, "OnlineNum"), field(&ServerInfo::StrStatus, "StrStatus"),
  };
};

// The online chart: the minutes of the day and the players of each.
struct OnlineChartData {
  std::vector<uint32_t> XData;
  std::vector<uint32_t> YData;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(OnlineChartData, XData, {.flags = platform::record::kNullWhenEmpty}),
      BRANDEL_FIELD(OnlineChartData, YData, {.flags = platform::record::kNullWhenEmpty}),
  };
};

}  // namespace app::admin::game::records
