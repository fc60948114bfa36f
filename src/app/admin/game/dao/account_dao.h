// Reads of one game server's database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/admin/game/model/account.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao::accountDao {

// The account `account_id` in `db_name` through the client of `server_id`;
// nothing when that server has no client, none is found or it does not read.
std::optional<model::Account> GetAccount(uint32_t server_id, const std::string& db_name, int64_t account_id);

platform::mongo::Document AccountByAccountId(int64_t account_id);

}  // namespace app::admin::game::dao::accountDao
