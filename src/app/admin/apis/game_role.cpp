// The roles of one game server: the list from its season database with the
// rights flags, the rights flag itself, and the snapshot a game server
// stores on request (group "/game-server").
#include <chrono>
#include <string>
#include <thread>

#include "app/admin/apis/game_master.h"
#include "app/admin/apis/game_redis.h"
#include "app/admin/apis/game_request.h"
#include "app/admin/apis/sys_statics.h"
#include "app/admin/game/dao/table/tables.h"
#include "app/admin/game/model/role.h"
#include "app/admin/game/state/state.h"
#include "app/admin/models/sys_register_data.h"
#include "common/api/api.h"
#include "gm/gm.pb.h"
#include "platform/http/prewritten.h"
#include "platform/log/simple.h"
#include "platform/protojson/protojson.h"

namespace app::admin::apis {

namespace table = game::dao::table;

namespace {

using game::model::GameRoleInfo;

constexpr std::string_view kRightsKeyPrefix = "SLG:RoleRights:";

// The list's role ids are unsigned: a role past 2^63 keeps its own digits.
std::string rights_key(uint64_t role_id) { return std::string(kRightsKeyPrefix) + std::to_string(role_id); }

std::string snapshot_key(int64_t server_id, int64_t role_id) {
  return "Quoril:GetRoleInfoAll:" + std::to_string(server_id) + "_" + std::to_string(role_id);
}

// The game server writes its snapshot some time after the command; the
// console gives it this long before reading the key again.
constexpr std::chrono::seconds kSnapshotWait{1};

// A snapshot is a few kilobytes; a value far beyond that is not one, and is
// not decoded into memory.
constexpr std::size_t kMaxSnapshotBytes = 16u << 20;

}  // namespace

void SysStatics::GetGameRoleInfo(platform::http::Context& c) {
  common::api::Api e(c);
  models::SysGetRegistListReq req;
  if (e.Bind(req, {common::api::From::kQuery}).Failed()) return;
  if (req.ServerID < 1) return AbortBadRequest(c, kInvalidRequestData);
  auto db = game::Current().pools.dbPoolManager.GetSeason(req.ServerID);
  if (!db) {
    platform::log::simple::Error("[Error]serverTool.GetDBPoolManager().GetSeason(" + std::to_string(req.ServerID) +
                                 ") err=" + db.error());
    return AbortBadRequest(c, kInvalidRequestData);
  }

  auto count = table::CountEveryRow(**db, GameRoleInfo::kTable, e.Log());
  if (!count) return game_redis::AnswerError(e, count.error());
  const auto page = table::Filter()
                        .Contains("RoleID", req.RoleID)
                        .Contains("UID", req.UserID)
                        .Contains("NickName", req.RoleName)
                        .Page(table::SelectSql<GameRoleInfo>(), "RoleID", req.PageIndex, req.PageSize);
  auto roles = table::ReadRows<GameRoleInfo>(**db, page, e.Log());
  if (!roles) return game_redis::AnswerError(e, roles.error());

  auto redis = game_redis::UserPoolOrAnswer(e);
  if (!redis) return;
  for (auto& role : *roles) {
    auto rights = game_redis::GetInt64(e, *redis, "GetGameRoleInfo", "GetInt64", rights_key(role.RoleID));
    if (!rights) return;
    role.RoleRights = *rights;
  }
  e.PageOK(platform::record::to_json(*roles), *count, req.PageIndex, req.PageSize, "查询成功");
}

void SysStatics::SetGameRoleRights(platform::http::Context& c) {
  game_redis::ChangeFlag(c, "SetGameRoleRights", kRightsKeyPrefix);
}

void SysStatics::GetGameRoleDetailInfo(platform::http::Context& c) {
  common::api::Api e(c);
  // [server id, role id, force]; numbers beyond these are ignored.
  auto body = BindIntArray<int64_t>(c);
  if (!body || body->size() < 3) return AbortBadRequest(c, kInvalidRequestData);
  const int64_t server_id = (*body)[0], role_id = (*body)[1], force = (*body)[2];
  auto redis = game_redis::UserPoolOrAnswer(e);
  if (!redis) return;
  const std::string key = snapshot_key(server_id, role_id);
  auto snapshot = redis->GetString(key);
  if (!snapshot) return game_redis::AnswerFailure(e, "GetGameRoleDetailInfo", "GetString", key, snapshot.error());

  if (snapshot->empty() || force == 1) {
    // Handlers run on workers, never on an I/O thread: the exchange and the
    // wait hold only this request.
    TriggerRemoteGameMasterLoadRoleInfo(server_id, role_id);
    std::this_thread::sleep_for(kSnapshotWait);
  }
  snapshot = redis->GetString(key);
  if (!snapshot) return game_redis::AnswerFailure(e, "GetGameRoleDetailInfo", "GetString", key, snapshot.error());
  if (snapshot->empty()) return AbortBadRequest(c, "目标用户不存在");
  if (snapshot->size() > kMaxSnapshotBytes)
    return game_redis::AnswerError(e, "snapshot of " + std::to_string(snapshot->size()) + " bytes is too large");

  auto read = platform::protojson::ReadDocument<gm::GetRoleAllInfoS2S>(*snapshot);
  if (!read) return game_redis::AnswerError(e, read.error());
  // A stored null reads as a snapshot with nothing in it.
  const auto document = read->has_value() ? std::move(**read) : platform::protojson::Document<gm::GetRoleAllInfoS2S>{};
  // Written by the protocol's own JSON rule, escapes and all.
  if (auto r = platform::http::response::OKWritten(c, platform::protojson::Write(document), "查询成功"); !r)
    return game_redis::AnswerError(e, r.error());
}

}  // namespace app::admin::apis
