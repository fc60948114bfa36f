/*
 * Loads level and mission records for a range of days into nested maps keyed by day, then account.
 * Both public functions differ only in record type, collection and log prefix; read_loss does the
 * work.
 */
#include "app/admin/game/dao/loss_dao.h"

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "app/admin/game/dao/statics_dao.h"
#include "platform/log/log.h"

namespace app::admin::game::dao {

namespace {

// R needs the members Date and AccountId, which form the two keys.
template <class R>
LossByDayAndAccount<R> read_loss(const GameDb& statics, std::string_view collection, std::string_view error_line,
                                 uint32_t start, uint32_t end) {
  const platform::mongo::Document filter = DayRangeFilter("date", kAllChannels, start, end);
  LossByDayAndAccount<R> loss;
  // Assigning through operator[] lets a later record replace an earlier one. Both keys are read
  // before the record's contents are moved.
  auto r = ForEachRecord<R>({.reader = {statics, std::chrono::seconds(3)}, .collection = collection, .filter = filter},
                            [&](R&& record) { loss[record.Date][record.AccountId] = std::move(record); });
  if (!r) {
    statics.log.Error(std::string(error_line) + r.error().text);
    return {};
  }
  return loss;
}

}  // namespace

LossByDayAndAccount<records::LossLevel> GetLossLevel(const GameDb& statics, uint32_t start, uint32_t end) {
  return read_loss<records::LossLevel>(statics, "loss_level", "GetLossLevel err:", start, end);
}

LossByDayAndAccount<records::LossMission> GetLossMission(const GameDb& statics, uint32_t start, uint32_t end) {
  return read_loss<records::LossMission>(statics, "loss_mission", "GetLossMission err:", start, end);
}

}  // namespace app::admin::game::dao
