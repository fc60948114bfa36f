// Console database set-up: one handle per configured host, registered in the
// runtime registry. Runs at the first settings load and again after every
// change of the settings file; a new handle replaces the old one in the
// registry, and requests that still hold the old one keep it until they end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/global/access_generation.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "platform/log/log.h"
#include "platform/policy/policy.h"
#include "platform/result/result.h"
#include "platform/sql/database.h"

namespace common::database {

// Settings callback: sets up every host of `databases` in `runtime`.
void Setup(common::global::Runtime& runtime);

// Sets up the console database of one host; a failure ends the process
// (status 1) with "<driver> connect error :" and the reason.
void setupSimpleDatabase(common::global::Runtime& runtime, const std::string& host, const common::global::Database& c);

// The access-policy engine over `db`'s table "sys_casbin_rule" (created when
// missing), its policies loaded, change notices wired.
// Its change notices move `access`.
platform::Result<std::shared_ptr<platform::policy::Engine>> BuildPolicyEngine(
    std::shared_ptr<platform::sql::Database> db, const common::global::Settings& settings,
    const platform::log::Logger& log, std::shared_ptr<common::global::AccessGeneration> access);

// When the cache settings name a Redis server, every message on the channel
// "/casbin" is logged ("casbin updateCallback msg: " and the message) and
// reloads `engine`'s policies; so does every time the subscription is made
// (the first included), since notices sent while it was not listening are
// lost; each of them moves `access`. A failed reload keeps the old
// policies, logs "casbin LoadPolicy err: " and the error, and is tried again
// every kPolicyReloadRetry until it succeeds: no later notice may come to
// mend it.
inline constexpr std::chrono::seconds kPolicyReloadRetry{2};
inline constexpr std::string_view kPolicyChannel = "/casbin";
void WatchPolicyChanges(std::shared_ptr<platform::policy::Engine> engine, const common::global::Settings& settings,
                        const platform::log::Logger& log, std::shared_ptr<common::global::AccessGeneration> access);

// When the cache settings in force name a Redis server, publishes a notice
// on "/casbin" (this registry's id) so that every instance reloads its
// policies, this one included: the change notice that set-up gives the
// registry's engine. Moves `access` (when there is one) with or without
// Redis. A failure is only logged on `log`: the change itself is done.
void AnnouncePolicyChange(const std::shared_ptr<platform::policy::Engine>& engine,
                          const std::shared_ptr<common::global::AccessGeneration>& access,
                          const platform::log::Logger& log);

// The driver table: driver name to the opener of that kind of database.
using Opener =
    std::function<platform::sql::Result<std::shared_ptr<platform::sql::Database>>(const platform::sql::OpenOptions&)>;
const std::map<std::string, Opener>& DriverTable();

}  // namespace common::database
