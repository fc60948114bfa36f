// Reads of the levels and missions that accounts reached, from the
// statistics database (StaticsDb). Each takes three seconds at most; a
// failed find is logged and reads as nothing, a cursor cut short keeps what
// it read, a document that does not read is skipped.
#pragma once

#include <cstdint>
#include <map>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/records/loss_statics.h"

namespace app::admin::game::dao {

// Day -> account id -> its record; of several records of one account and
// day, the last one read.
template <class R>
using LossByDayAndAccount = std::map<uint32_t, std::map<uint32_t, R>>;

// The level records whose day lies in [start, end].
LossByDayAndAccount<records::LossLevel> GetLossLevel(const GameDb& statics, uint32_t start, uint32_t end);
// The mission records whose day lies in [start, end].
LossByDayAndAccount<records::LossMission> GetLossMission(const GameDb& statics, uint32_t start, uint32_t end);

}  // namespace app::admin::game::dao
