/*
 * Builds the filters of both reads and hands them to FindRecords, which runs each find within the
 * time budget and turns the documents into records. The two functions part ways on failure: the
 * minute counts come back empty after a log line, so an empty result means no data or a failed
 * find, while the server list passes an error on.
 */
#include "app/admin/game/dao/online_dao.h"

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "common/service/error.h"
#include "platform/log/log.h"

namespace app::admin::game::dao {

namespace {
constexpr std::chrono::seconds kOnlineLimit{3};
}  // namespace

std::vector<records::OnlineCount> GetOnlineData(const GameDb& statics, std::string_view date, int32_t serverId,
                                                uint32_t start, uint32_t end) {
  platform::mongo::Document minutes;
  // Both bounds sit in one sub-document so that they limit the same field, and as int64 a uint32_t
  // above 2147483647 stays positive.
  minutes.Int64("$gte", start).Int64("$lte", end);
  platform::mongo::Document filter;
  filter.Text("date", date);
  if (serverId != kAllServers) filter.Int32("serverid", serverId);
  filter.Doc("minute", minutes);
  platform::mongo::Document by_minute;
  by_minute.Int32("minute", 1);
  auto counts = FindRecords<records::OnlineCount>({.reader = {statics, kOnlineLimit},
                                                   .collection = "statics_online",
                                                   .filter = filter,
                                                   .options = {.sort = std::move(by_minute)}});
  if (!counts) {
    statics.log.Error("GetOnlineData err:" + counts.error().text);
    return {};
  }
  return std::move(*counts);
}

common::service::Result<std::vector<records::ServerInfo>> serverDao::LoadServer() const {
  const platform::mongo::Document every;
  auto servers = FindRecords<records::ServerInfo>(
      {.reader = {global_, kOnlineLimit}, .collection = "serverInfo", .filter = every});
  // The find's own error text is dropped here and not logged.
  if (!servers) return std::unexpected(std::string(kNoServerData));
  return std::move(*servers);
}

}  // namespace app::admin::game::dao
