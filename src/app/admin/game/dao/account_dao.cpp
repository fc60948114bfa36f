/*
 * Looks up one account by id in a game server's database, with a three-second limit on the read.
 */
#include "app/admin/game/dao/account_dao.h"

#include <chrono>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"

namespace app::admin::game::dao::accountDao {

namespace {
constexpr std::chrono::seconds kLookupLimit{3};
}

platform::mongo::Document AccountByAccountId(int64_t account_id) {
  platform::mongo::Document filter;
  filter.Int64("accountid", account_id);
  return filter;
}

std::optional<records::Account> GetAccount(const GameDb& server, int64_t account_id) {
  if (!server.client) return std::nullopt;
  auto doc = Reader(server, kLookupLimit).FindOne("account", AccountByAccountId(account_id));
  // The outer test catches a failed read, the inner one a lookup that matched no document; the
  // caller sees nothing in both cases.
  if (!doc || !*doc) return std::nullopt;
  return ReadRecord<records::Account>(**doc);
}

}  // namespace app::admin::game::dao::accountDao
