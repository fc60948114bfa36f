// Redeem codes and their use records, mute words and item names: the game's
// small shared tables on the group "/game-server".
#include <boost/json.hpp>

#include "app/admin/apis/game_request.h"
#include "app/admin/apis/sys_statics.h"
#include "app/admin/game/dao/table/tables.h"
#include "app/admin/game/model/statics.h"
#include "app/admin/game/state/state.h"
#include "common/api/api.h"
#include "platform/log/simple.h"

namespace app::admin::apis {

namespace table = game::dao::table;

namespace {

namespace log = platform::log::simple;
using game::model::ItemConfig;
using game::model::MuteWords;
using game::model::RedeemCode;
using game::model::RedeemCodeRecord;

constexpr std::string_view kQueryOK = "查询成功";
constexpr std::string_view kDeleteFailed = "删除失败";

// The named pool, its failure logged the way the game side logs it.
std::expected<server_tool::GameDB, std::string> pool(std::string_view name) {
  auto db = game::Current().pools.dbPoolManager.GetConn(name);
  if (!db) log::Error("[Error]serverTool.GetDBPoolManager().GetConn(" + std::string(name) + ") err=" + db.error());
  return db;
}

// Every row of R's table from pool "Shared", answered as a list; a failure
// is answered with code 500 and its text.
template <class R>
void answer_shared_table(platform::http::Context& c, std::string_view error_line) {
  common::api::Api e(c);
  auto db = pool("Shared");
  if (!db) return e.Error(500, db.error());
  auto rows = table::SelectEveryRow<R>(**db, error_line);
  if (!rows) return e.Error(500, rows.error());
  e.OK(platform::record::list_or_null(*rows), kQueryOK);
}

// Every item name of "item_config" (pool "Config"); nullopt after a
// failure, which is logged.
std::optional<std::vector<ItemConfig>> GetItemConfig() {
  auto db = pool("Config");
  if (!db) return std::nullopt;
  auto rows = table::SelectEveryRow<ItemConfig>(**db, "[Error]scan item_config err=");
  if (!rows) return std::nullopt;
  return std::move(*rows);
}

}  // namespace

void SysStatics::GetItemConfig(platform::http::Context& c) {
  common::api::Api e(c);
  auto items = apis::GetItemConfig();
  e.OK(items ? platform::record::to_json(*items) : boost::json::value(nullptr), kQueryOK);
}

void SysStatics::GetRedeemCode(platform::http::Context& c) {
  answer_shared_table<RedeemCode>(c, "[Error]scan redeem_code err=");
}

void SysStatics::GetRedeemCodeRecord(platform::http::Context& c) {
  answer_shared_table<RedeemCodeRecord>(c, "[Error]scan redeem_code_record err=");
}

void SysStatics::GetMuteWords(platform::http::Context& c) {
  answer_shared_table<MuteWords>(c, "[Error]scan sp_mute_words err=");
}

void SysStatics::AddMuteWords(platform::http::Context& c) {
  common::api::Api e(c);
  auto word = BindJsonRecord<MuteWords>(c, NullBody::kRefused);
  if (!word) {
    e.Log().Warn("AddMuteWords bind err: " + word.error());
    return AbortBadRequest(c, kInvalidRequestData);
  }
  auto db = pool("Shared");
  if (!db) return e.Error(500, db.error());
  // The database numbers the row; the word is stored exactly as sent.
  word->ID = 0;
  if (auto made = (*db)->Create(MuteWords::kTable, *word); !made) {
    log::Error("[Error]insert sp_mute_words err=" + made.error().message);
    return e.Error(500, made.error().message);
  }
  e.OK(true, "发送成功");
}

void SysStatics::DeleteMuteWords(platform::http::Context& c) {
  common::api::Api e(c);
  auto word = BindJsonRecord<MuteWords>(c, NullBody::kRefused);
  if (!word) {
    e.Log().Warn("DeleteMuteWords bind err: " + word.error());
    return AbortBadRequest(c, kInvalidRequestData);
  }
  if (word->ID == 0) return AbortBadRequest(c, "缺少 ID");
  auto db = pool("Shared");
  if (!db) return e.Error(500, kDeleteFailed);
  auto q = platform::sql::From<MuteWords>((*db)->dialect(), std::string(MuteWords::kTable));
  auto deleted = (*db)->Delete(q.WhereKey(word->ID));
  if (!deleted) {
    log::Error("[Error]delete sp_mute_words err=" + deleted.error().message);
    return e.Error(500, kDeleteFailed);
  }
  if (*deleted > 0) return e.OK(true, "删除成功");
  e.OK(false, "未找到该记录");
}

}  // namespace app::admin::apis
