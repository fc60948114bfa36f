/*
 * Reads settings and writes changed values back, finding rows by config key. GetForSet hands out
 * the list and UpdateForSet takes such a list back, saving only the values that differ. GetWithKey
 * reads one row, GetWithKeyList those that the request's conditions select. A database error ends
 * the method through Fail with its log line.
 */
#include "app/admin/service/sys_config.h"

namespace app::admin::service {

namespace sql = platform::sql;

namespace {
// Shared by GetForSet and UpdateForSet, so the line alone does not tell which of them failed.
constexpr std::string_view kSetLine = "Service GetSysConfigPage error:%s";

// Works on a copy, so UpdateForSet can use one base for every key.
sql::Query with_key(const sql::Query& base, const std::string& key) {
  sql::Query q = base;
  q.Where(q.Column(q.table(), "config_key") + " = ?", {key});
  return q;
}
}  // namespace

SysConfig::SysConfig(sql::Database& db, const platform::log::Logger& log) : Records(db, log, kSysConfigLogLines) {}

common::service::Result<std::vector<dto::GetSetSysConfigReq>> SysConfig::GetForSet() {
  std::vector<dto::GetSetSysConfigReq> list;
  if (auto read = Orm->Find(models::SysConfig{}.NewQuery(Orm->dialect()), list, *Log); !read)
    return Fail(kSetLine, read.error().message);
  return list;
}

// Entries are saved in list order, and nothing here undoes the earlier saves when a later entry
// fails.
common::service::Result<> SysConfig::UpdateForSet(const std::vector<dto::GetSetSysConfigReq>& list) {
  const sql::Query live = models::SysConfig{}.NewQuery(Orm->dialect());
  for (const auto& entry : list) {
    models::SysConfig row;
    if (auto read = Orm->First(with_key(live, entry.ConfigKey), row, *Log); !read)
      return Fail(kSetLine, read.error().message);
    // An unchanged value costs a read but no write.
    if (row.ConfigValue == entry.ConfigValue) continue;
    row.ConfigValue = entry.ConfigValue;
    sql::Query q = live;
    if (auto saved = Orm->Save(q.WhereKey(row.Id), row.Id, row, *Log); !saved)
      return Fail(kSetLine, saved.error().message);
  }
  return {};
}

common::service::Result<dto::GetSysConfigByKEYForServiceResp> SysConfig::GetWithKey(const dto::SysConfigByKeyReq& req) {
  // Unscoped lifts the soft-delete scope, so a deleted setting is still found here.
  sql::Query q = with_key(models::SysConfig{}.NewQuery(Orm->dialect()), req.ConfigKey);
  dto::GetSysConfigByKEYForServiceResp out;
  if (auto read = Orm->First(q.Unscoped(), out, *Log); !read)
    return Fail("At Service GetSysConfigByKEY Error:%s", read.error().message);
  return out;
}

common::service::Result<std::vector<models::SysConfig>> SysConfig::GetWithKeyList(
    const dto::SysConfigGetToSysAppReq& req) {
  sql::Query q = models::SysConfig{}.NewQuery(Orm->dialect());
  q.Apply(common::dto::MakeCondition(req));
  std::vector<models::SysConfig> list;
  if (auto read = Orm->Find(q, list, *Log); !read)
    return Fail("Service GetSysConfigByKey error:%s", read.error().message);
  return list;
}

}  // namespace app::admin::service
