// The look-up of one player's account: the global account names its game
// server, whose database holds the account record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/account.h"

namespace app::admin::game::areas {

class AccountService {
 public:
  // Over the global database, the settings entries of the game servers and
  // the clients of those whose client opened.
  AccountService(dao::GameDb global, const std::vector<conf::GameServer>& servers,
                 const std::map<uint32_t, dao::ServerClient>& clients)
      : global_(std::move(global)), servers_(servers), clients_(clients) {}

  // Nothing on any miss: no global account, no settings entry or client for
  // its server, no record there, or a record that does not read.
  std::optional<records::Account> GetAccount(const std::string& user_id) const;

 private:
  dao::GameDb global_;
  const std::vector<conf::GameServer>& servers_;
  const std::map<uint32_t, dao::ServerClient>& clients_;
};

// "YYYY-MM-DD hh:mm:ss" of `unix_seconds` at UTC+8, whatever the process's
// own time zone.
std::string StrLoginTime(uint32_t unix_seconds);

}  // namespace app::admin::game::areas
