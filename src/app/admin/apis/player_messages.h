// The data functions of game notices and system mail over the game's MySQL
// pool "Shared". None fails with an error: each logs what went wrong on the
// simple levelled logger and gives a flag or a list, which the console reads
// under a success message.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/admin/game/model/player_messages.h"
#include "platform/http/context.h"

namespace app::admin::apis {

using game::model::GameNotice;
using game::model::ServerMail;

// Every notice whose row reads and whose ServerIDs decode; nullopt when the
// pool or the select failed.
std::optional<std::vector<GameNotice>> GetGameNotice();
// Stores the notice under a new id (its NoticeID is not used).
bool AddGameNotice(const GameNotice& notice);
// Deletes the notices of those ids; false for no ids at all. True also when
// no row matched.
bool delGameNotice(const std::vector<int64_t>& ids);
// Sets the four marks of one notice; true also when no row matched.
bool UpdGameNoticeStatus(int64_t id, int64_t is_new, int64_t top, int64_t hot, int64_t status);
// Stores the mail under a new id, its CreateTime as sent and, as its
// Administrator, the caller's user name from the login claims.
bool SendSystemMail(const ServerMail& mail, const platform::http::Context& c);

}  // namespace app::admin::apis
