// The loss tables: how each day's new accounts are spread over the highest
// level or mission they reached anywhere in the range.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/admin/game/dao/loss_dao.h"

namespace app::admin::game::areas {

// Value (level or mission id) -> accounts whose highest value it is.
using LossCounts = std::map<uint32_t, uint32_t>;
// Day (Unix seconds of its local midnight) -> the counts of the day's new
// accounts; under the key 0 the number of the day's new accounts instead.
using LossMap = std::map<uint32_t, LossCounts>;

using LossRows = std::vector<std::vector<std::string>>;

// A loss table as the console shows it: its labels (the table's name, then
// the day text of every day of the range) and its rows.
struct LossTable {
  std::vector<std::string> labels;
  LossRows rows;
};

class LossService {
 public:
  // Over the statistics database.
  explicit LossService(dao::GameDb statics) : statics_(std::move(statics)) {}

  // Every day of [start, end] has an entry, empty when it has no new
  // accounts. An account without level records counts at level 1.
  LossMap GetLossLevel(uint32_t start, uint32_t end) const;
  // The same for missions; an account without mission records is at
  // mission 0, whose count the key 0 replaces.
  LossMap GetLossMission(uint32_t start, uint32_t end) const;

  // The table of `lossType`: 1 the level table, any other the mission table.
  LossTable Table(uint32_t lossType, uint32_t start, uint32_t end) const;
  // 101 rows: "dnu" with each day's new accounts, then "level_1" to
  // "level_100" with the new accounts whose highest level it is.
  LossRows LevelRows(uint32_t start, uint32_t end) const;
  // "dnu", then one row per mission reached (ascending), then "0" with the
  // new accounts that reached none; no rows without new accounts.
  LossRows MissionRows(uint32_t start, uint32_t end) const;

 private:
  dao::GameDb statics_;
};

// Day -> the new accounts of every channel created that day, in the order
// read (a repeated record repeats its account).
std::map<uint32_t, std::vector<uint32_t>> getDailyDnu(const dao::GameDb& statics, uint32_t start, uint32_t end);

// The accounts of `ids` per highest level in `levelData`, at least 1.
LossCounts getDnuLevel(const std::vector<uint32_t>& ids, const dao::LossByDayAndAccount<records::LossLevel>& levelData);
// The accounts of `ids` per highest mission in `missionData`, at least 0.
LossCounts getDnuMission(const std::vector<uint32_t>& ids,
                         const dao::LossByDayAndAccount<records::LossMission>& missionData);

}  // namespace app::admin::game::areas
