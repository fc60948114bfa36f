/*
 * Serves the console's server listings and edits through the shared registry manager. A listing
 * first refreshes the manager, then builds its result inside the Read callback, so callers get
 * their own copy and hold no reference into the registry's map. A setter makes one update call and
 * turns a false answer into a refusal, not a fault.
 */
#include "app/admin/game/areas/server_registry.h"

namespace app::admin::game::areas {

namespace {
constexpr std::string_view kUpdateFailed = "修改数据库失败";
// The only states an operator may set: under maintenance, open.
constexpr int32_t kStatusMaintenance = 3;
constexpr int32_t kStatusOpen = 4;
}  // namespace

std::map<std::string, std::string> ServerRegistry::Names() const {
  registry_.RefreshAllGameServerInfo();
  return registry_.Read([](const std::map<int32_t, GameServerInfo>& servers) {
    std::map<std::string, std::string> out;
    for (const auto& [id, info] : servers) out[std::to_string(id)] = info.ServerName;
    return out;
  });
}

std::vector<GameServerInfo> ServerRegistry::AllWithoutPasswords() const {
  registry_.RefreshAllGameServerInfo();
  return registry_.Read([](const std::map<int32_t, GameServerInfo>& all) {
    std::vector<GameServerInfo> out;
    out.reserve(all.size());
    for (const auto& [id, info] : all) out.push_back(WithoutPasswords(info));
    return out;
  });
}

Result<> ServerRegistry::SetClientVersion(const std::string& version) const {
  if (!registry_.UpdServerInfoClientVersion(version)) return Refused(std::string(kUpdateFailed));
  return {};
}

Result<> ServerRegistry::SetStatus(int32_t server_id, int32_t status) const {
  // Checked before the update, so a status such as 5 is refused without touching the registry.
  if (status != kStatusMaintenance && status != kStatusOpen) return Refused("暂时仅支持维护/开放");
  if (!registry_.UpdServerInfoStatus(server_id, status)) return Refused(std::string(kUpdateFailed));
  return {};
}

}  // namespace app::admin::game::areas
