// Marquees: the handlers run their statements on the game's pool "Shared"
// themselves and log on the request's logger.
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

#include "app/admin/apis/game_master.h"
#include "app/admin/apis/game_request.h"
#include "app/admin/apis/sys_statics.h"
#include "app/admin/game/dao/table/tables.h"
#include "app/admin/game/model/player_messages.h"
#include "app/admin/game/state/state.h"
#include "common/api/api.h"

namespace app::admin::apis {

namespace table = game::dao::table;

namespace rec = platform::record;
using game::model::MarqueeInfo;
using game::model::SysGetMarqueeListReq;
using platform::sql::Row;

namespace {

// The pool, or the failure logged and answered with code 500.
std::expected<server_tool::GameDB, std::string> shared_pool_or_answer(common::api::Api& e) {
  auto db = game::Current().pools.dbPoolManager.GetConn("Shared");
  if (!db) {
    e.Log().Error("[Error]serverTool.GetDBPoolManager().GetConn(Shared) err=" + db.error());
    e.Error(500, db.error());
  }
  return db;
}

void fail(common::api::Api& e, const std::string& log_line, const std::string& error) {
  e.Log().Error(log_line + error);
  e.Error(500, error);
}

}  // namespace

void SysStatics::ListSysMarquee(platform::http::Context& c) {
  common::api::Api e(c);
  SysGetMarqueeListReq req;
  if (e.Bind(req, {common::api::From::kForm}).Failed()) return;
  auto range = table::CreatedBetweenDays(req.TimeRange);
  if (!range) return e.Error(500, range.error());
  auto db = shared_pool_or_answer(e);
  if (!db) return;

  auto count = table::CountEveryRow(**db, MarqueeInfo::kTable, e.Log());
  if (!count) return fail(e, "[Error]ListSysMarquee COUNT err=", count.error());
  const platform::sql::Statement select =
      table::Filter()
          .Between("CreateTime", *range)
          .Page(table::SelectSql<MarqueeInfo>(), "MarqueeID", req.PageIndex, req.PageSize);

  const auto& log = e.Log();
  const table::RowFaults faults{
      .scan = [&log](const std::string& error) { log.Error("[Error]scan sys_marquee err=" + error); },
      .decode =
          [&log](std::string_view name, const std::string& error) {
            log.Error("[Error]Unmarshal " + std::string(name) + " err=" + error);
            return false;
          }};
  auto marquees = table::ReadRecords<MarqueeInfo>(**db, select, faults, log);
  if (!marquees) return fail(e, "[Error]ListSysMarquee SELECT err=", marquees.error().message);
  e.PageOK(platform::record::list_or_null(*marquees), *count, req.PageIndex, req.PageSize, "查询成功");
}

void SysStatics::AddSysMarquee(platform::http::Context& c) {
  common::api::Api e(c);
  auto marquee = BindJsonRecord<MarqueeInfo>(c, NullBody::kEmptyRecord);
  if (!marquee) return AbortBadRequest(c, kInvalidRequestData);
  std::set<int32_t> servers;
  if (marquee->ServerIDs) servers.insert(marquee->ServerIDs->begin(), marquee->ServerIDs->end());
  auto db = shared_pool_or_answer(e);
  if (!db) return;
  marquee->CreateTime = static_cast<int64_t>(std::time(nullptr));
  if (auto done = (*db)->Exec(table::Insert(*marquee), e.Log()); !done)
    return fail(e, "[Error]AddSysMarquee INSERT sqlStr err=", done.error().message);
  e.OK(nullptr, "发送成功");
  TriggerRemoteGameMasterLoadMarquee(servers);
}

void SysStatics::UpdSysMarquee(platform::http::Context& c) {
  common::api::Api e(c);
  // [MarqueeID, Status]; numbers beyond these are ignored.
  auto body = BindIntArray<int64_t>(c);
  if (!body || body->size() < 2) return AbortBadRequest(c, kInvalidRequestData);
  const int64_t id = (*body)[0], status = (*body)[1];
  auto db = shared_pool_or_answer(e);
  if (!db) return;

  auto servers = table::MarqueeServers(**db, id, e.Log());
  if (!servers) return fail(e, "[Error]UpdSysMarquee SELECT err=", servers.error().message);
  // A marquee that shows nowhere (or does not exist) is left as it is.
  if (servers->empty()) return AbortBadRequest(c, "该跑马灯服务器配置异常");
  if (auto done = (*db)->Exec(table::SetMarqueeStatus(id, status), e.Log()); !done)
    return fail(e, "[Error]UpdSysMarquee UPDATE sqlStr err=", done.error().message);
  e.OK(nullptr, "更新成功");
  TriggerRemoteGameMasterLoadMarquee(*servers);
}

}  // namespace app::admin::apis
