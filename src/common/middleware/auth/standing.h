// Whether a verified token's user may still act: what the console database
// holds of the user and of its role, so that a user disabled or deleted, or
// a role disabled, deleted or no longer the user's, ends its tokens within
// seconds instead of at their expiry.
//
// What a read found is kept per console database handle and user, shared by
// every worker, for kStandingAge: a request within that age costs a map
// look-up under one lock, and only one request of a user reads again once
// it is older (the others go by what was read, or wait for the read when
// nothing is left to go by). Everything kept is dropped at once when the
// access generation it is given moves: a role change made or heard of on
// "/casbin", or a user change made by this process.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "common/global/access_generation.h"
#include "platform/log/log.h"
#include "platform/result/result.h"
#include "platform/sql/database.h"

namespace common::middleware {

inline constexpr std::chrono::milliseconds kStandingAge{2000};

// What a token names: its "identity", "roleid" and "rolekey" claims.
struct TokenHolder {
  int64_t user_id = 0;
  int64_t role_id = 0;
  std::string role_key;
};

struct Standing {
  bool stands = false;
  std::string why;  // when it does not: the reason, for the log
};

// What is kept of users' standing, emptied whenever `access` moves; one
// per runtime registry (Runtime::TokenStandings).
class Standings {
 public:
  explicit Standings(std::shared_ptr<const global::AccessGeneration> access);
  ~Standings();
  Standings(const Standings&) = delete;
  Standings& operator=(const Standings&) = delete;

  // Whether `holder` still stands on `db`: the user's row is live with
  // status "2", its role is the token's role id, and that role is live, has
  // the token's key and is not disabled (status "1"). When the database
  // cannot be read, what was read before serves for another kStandingAge;
  // an error when nothing was.
  platform::Result<Standing> Of(const std::shared_ptr<platform::sql::Database>& db, const TokenHolder& holder,
                                const platform::log::Logger& log);

 private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

}  // namespace common::middleware
