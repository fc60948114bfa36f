// The look-up of one player's account: the global account names its game
// server, whose database holds the account record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/admin/game/model/account.h"

namespace app::admin::game::service {

// Nothing on any miss: no global account, no settings entry or client for
// its server, no record there, or a record that does not read.
std::optional<model::Account> GetAccount(const std::string& user_id);

// "YYYY-MM-DD hh:mm:ss" of `unix_seconds` at UTC+8, whatever the process's
// own time zone.
std::string StrLoginTime(uint32_t unix_seconds);

}  // namespace app::admin::game::service
