/*
 * Opens a named database pool and reports a failure to the request's logger, or to the simple
 * logger when there is no request.
 */
#include "app/admin/game/areas/game_pools.h"

#include "common/service/error.h"
#include "platform/log/simple.h"

namespace app::admin::game::areas {

void GameLog::Error(std::string_view line) const {
  if (request)
    request->Error(line);
  else
    platform::log::simple::Error(line);
}

common::service::Result<pools::GameDB> OpenPool(pools::DBPoolManager& pools, std::string_view name,
                                                const GameLog& log) {
  auto db = pools.GetConn(name);
  // The error is logged here and still returned, so callers must check the result.
  if (!db) log.Error("[Error]serverTool.GetDBPoolManager().GetConn(" + std::string(name) + ") err=" + db.error().text);
  return db;
}

}  // namespace app::admin::game::areas
