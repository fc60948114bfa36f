// The handlers of the game server registry.
#include <boost/json.hpp>
#include <map>
#include <string>

#include "app/admin/apis/game_request.h"
#include "app/admin/apis/sys_statics.h"
#include "app/admin/game/state/state.h"
#include "common/api/api.h"

namespace app::admin::apis {

using game::GameServerInfo;

namespace {
constexpr std::string_view kUpdateFailed = "修改数据库失败";
// The only states an operator may set: under maintenance, open.
constexpr int32_t kStatusMaintenance = 3;
constexpr int32_t kStatusOpen = 4;
}  // namespace

void SysStatics::GetServerList(platform::http::Context& c) {
  common::api::Api e(c);
  auto& registry = game::Current().gameServerInfoManager;
  // The table is read again before answering. A refresh that fails returns no flag, so the names
  // then come from the entries the registry already holds.
  registry.RefreshAllGameServerInfo();
  // Keyed by the id's text, so the answer lists "10" before "2".
  const auto names = registry.Read([](const std::map<int32_t, GameServerInfo>& servers) {
    std::map<std::string, std::string> out;
    for (const auto& [id, info] : servers) out[std::to_string(id)] = info.ServerName;
    return out;
  });
  boost::json::object data;
  for (const auto& [id, name] : names) data[id] = name;
  e.OK(std::move(data), "查询成功");
}

void SysStatics::UpdateClientVersion(platform::http::Context& c) {
  common::api::Api e(c);
  // The statement behind this has no WHERE clause, so one version goes to every row of
  // `game_server`. The registry's map is left as it was until the next refresh.
  if (!game::Current().gameServerInfoManager.UpdServerInfoClientVersion(c.Query("query").value_or(""))) {
    AbortBadRequest(c, kUpdateFailed);
    return;
  }
  e.OK(nullptr, "修改完成");
}

void SysStatics::GetServerListAllInfo(platform::http::Context& c) {
  common::api::Api e(c);
  auto& registry = game::Current().gameServerInfoManager;
  registry.RefreshAllGameServerInfo();
  const auto servers = registry.Read([](const std::map<int32_t, GameServerInfo>& all) {
    std::vector<GameServerInfo> out;
    out.reserve(all.size());
    for (const auto& [id, info] : all) out.push_back(info);
    return out;
  });
  boost::json::array data;
  data.reserve(servers.size());
  // The blanking works on a copy, so the registry keeps the passwords it loaded.
  for (const auto& info : servers) data.push_back(platform::record::to_json(game::WithoutPasswords(info)));
  e.OK(std::move(data), "查询成功");
}

void SysStatics::UpdateServerStatus(platform::http::Context& c) {
  common::api::Api e(c);
  auto body = BindIntArray<int32_t>(c);
  // The body is the pair [server id, status]: [12, 3] puts server 12 under maintenance. The size
  // is checked before either element is read, and a third number is refused rather than ignored.
  if (!body || body->size() != 2) {
    AbortBadRequest(c, kInvalidRequestData);
    return;
  }
  const int32_t server_id = (*body)[0], status = (*body)[1];
  // Checked before the registry is called, so another status never reaches the table through this
  // handler.
  if (status != kStatusMaintenance && status != kStatusOpen) {
    AbortBadRequest(c, "暂时仅支持维护/开放");
    return;
  }
  // False means the connection or the statement failed. An id that matches no row still ends in
  // the success answer.
  if (!game::Current().gameServerInfoManager.UpdServerInfoStatus(server_id, status)) {
    AbortBadRequest(c, kUpdateFailed);
    return;
  }
  e.OK(nullptr, "修改完成");
}

}  // namespace app::admin::apis
