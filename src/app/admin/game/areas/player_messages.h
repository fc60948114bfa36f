// What operators publish to the players over the game's MySQL pool
// "Shared": game notices, system mails and marquees.
//
// The notices and mails log what went wrong on the simple levelled logger
// and give a flag or a list, which the console reads under a success
// message; the marquees log on the request's logger and fail with the
// error.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/admin/game/areas/game_pools.h"
#include "app/admin/game/areas/result.h"
#include "app/admin/game/records/player_messages.h"

namespace app::admin::game::areas {

class GameNotices {
 public:
  explicit GameNotices(pools::DBPoolManager& pools) : pools_(pools) {}

  // Every notice whose row reads and whose ServerIDs decode; nullopt when the
  // pool or the select failed.
  std::optional<std::vector<records::GameNotice>> List() const;
  // Stores the notice under a new id (its NoticeID is not used).
  bool Add(const records::GameNotice& notice) const;
  // Deletes the notices of those ids; false for no ids at all. True also when
  // no row matched.
  bool Remove(const std::vector<int64_t>& ids) const;
  // Sets the four marks of one notice; true also when no row matched.
  bool SetMarks(int64_t id, int64_t is_new, int64_t top, int64_t hot, int64_t status) const;

 private:
  pools::DBPoolManager& pools_;
};

class SystemMails {
 public:
  explicit SystemMails(pools::DBPoolManager& pools) : pools_(pools) {}

  // Stores the mail under a new id, its CreateTime as sent and `administrator`
  // as its Administrator.
  bool Send(const records::ServerMail& mail, const std::string& administrator) const;
  // Every mail; an unreadable text shows empty. Fails with the pool's or
  // the select's error.
  Result<std::vector<records::ServerMail>> List() const;

 private:
  pools::DBPoolManager& pools_;
};

// A page of marquees and the count of the whole table.
struct MarqueePage {
  std::vector<records::MarqueeInfo> list;
  int64_t count = 0;
};

class Marquees {
 public:
  explicit Marquees(pools::DBPoolManager& pools) : pools_(pools) {}

  // Each step logs on `log`, the request's logger.

  // The request's page by id among those created within its days.
  Result<MarqueePage> List(const records::SysGetMarqueeListReq& req, const platform::log::Logger& log) const;
  // Stores the marquee created now.
  Result<> Add(records::MarqueeInfo& marquee, const platform::log::Logger& log) const;
  // Sets one marquee's status and gives its servers; refused
  // "该跑马灯服务器配置异常" for a marquee that shows nowhere (or does not exist),
  // which is left as it is.
  Result<std::set<int32_t>> SetStatus(int64_t id, int64_t status, const platform::log::Logger& log) const;

 private:
  pools::DBPoolManager& pools_;
};

}  // namespace app::admin::game::areas
