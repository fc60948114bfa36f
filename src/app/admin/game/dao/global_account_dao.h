// Reads of the global database: the item log of a role and the account
// record that names a player's game server.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/account.h"
#include "app/admin/game/records/role_log.h"
#include "common/service/error.h"
#include "platform/mongo/client.h"

namespace app::admin::game::dao::globalAccountDao {

// Entries of one page, a page holding at most this many.
inline constexpr int64_t kRoleLogPageSize = 500;

struct RoleLogPage {
  std::vector<records::RoleLog> list;
  // Every document of the role's text filter, before the time and role
  // checks that thin out the page.
  int64_t total = 0;
};

// Entries of `role_id` from StartTime to EndTime (both inclusive), newest
// "@timestamp" first, page `page` (from 1) of kRoleLogPageSize documents.
// All of it within five seconds.
common::service::Result<RoleLogPage> GetRoleLog(const GameDb& global, uint64_t role_id, int64_t start, int64_t end,
                                                int64_t page);

// The global account of `user_id`; nothing when none is found, when it does
// not read, or without a global client.
std::optional<records::GlobalAccount> GetAccount(const GameDb& global, const std::string& user_id);

// The documents the look-ups send.
platform::mongo::Document RoleLogFilter(uint64_t role_id);
common::service::Result<platform::mongo::FindOptions> RoleLogFindOptions(int64_t page);
platform::mongo::Document AccountByUserId(const std::string& user_id);

}  // namespace app::admin::game::dao::globalAccountDao
