#include "app/admin/game/areas/account_service.h"

#include <algorithm>
#include <ctime>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/account_dao.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/global_account_dao.h"

namespace app::admin::game::areas {

std::optional<records::Account> AccountService::GetAccount(const std::string& user_id) const {
  auto global = dao::globalAccountDao::GetAccount(global_, user_id);
  if (!global) return std::nullopt;
  if (std::none_of(servers_.begin(), servers_.end(), [&](const auto& s) { return s.ServerId == global->Serverid; }))
    return std::nullopt;
  // The database name kept with the client: the entry that opened it, which
  // is the last of several entries of one id, not the first.
  auto kept = clients_.find(global->Serverid);
  if (kept == clients_.end()) return std::nullopt;
  return dao::accountDao::GetAccount({kept->second.client, kept->second.DBName}, global->AccountId);
}

std::string StrLoginTime(uint32_t unix_seconds) {
  constexpr std::time_t kUtcPlus8 = 8 * 3600;
  const std::time_t shifted = static_cast<std::time_t>(unix_seconds) + kUtcPlus8;
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace app::admin::game::areas
