// Reads of one game server's database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/account.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao::accountDao {

// The account `account_id` in a game server's database; nothing without a
// client, when none is found or when it does not read.
std::optional<records::Account> GetAccount(const GameDb& server, int64_t account_id);

platform::mongo::Document AccountByAccountId(int64_t account_id);

}  // namespace app::admin::game::dao::accountDao
