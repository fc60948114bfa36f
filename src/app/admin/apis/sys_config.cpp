#include "app/admin/apis/sys_config.h"

namespace app::admin::apis {

using common::api::Api;
using common::api::From;

namespace {
// Keys and values as one object; of several rows with one key the one read
// last wins.
template <class Row>
boost::json::object key_values(const std::vector<Row>& rows, bool skip_empty_keys) {
  boost::json::object out;
  for (const auto& row : rows) {
    if (skip_empty_keys && row.ConfigKey.empty()) continue;
    out[row.ConfigKey] = row.ConfigValue;
  }
  return out;
}
}  // namespace

void SysConfig::GetSysConfigByKEYForService(platform::http::Context& c) {
  Api e(c);
  service::dto::SysConfigByKeyReq req;
  if (e.Bind(req, {From::kPath}).AnswerIfFailed()) return;
  service::SysConfig s(e.Db(), e.Log());
  service::dto::GetSysConfigByKEYForServiceResp resp;
  if (auto r = s.GetWithKey(req, resp); !r) return e.Error(500, r.error());
  e.OK(platform::record::to_json(resp), "");
}

void SysConfig::Get2SysApp(platform::http::Context& c) {
  Api e(c);
  service::dto::SysConfigGetToSysAppReq req;
  if (e.Bind(req, {From::kQuery}).AnswerIfFailed()) return;
  // Only front-end values are ever served without login, whatever was asked.
  // (assign(): g++ 12 warns wrongly about copying a one-letter literal.)
  req.IsFrontend.assign(1, '1');
  service::SysConfig s(e.Db(), e.Log());
  std::vector<models::SysConfig> list;
  if (auto r = s.GetWithKeyList(req, list); !r) return e.Error(500, "查询失败");
  e.OK(key_values(list, true), "查询成功");
}

void SysConfig::Get2Set(platform::http::Context& c) {
  Api e(c);
  if (e.AnswerIfFailed()) return;
  service::SysConfig s(e.Db(), e.Log());
  std::vector<service::dto::GetSetSysConfigReq> list;
  if (auto r = s.GetForSet(list); !r) return e.Error(500, "查询失败");
  e.OK(key_values(list, false), "查询成功");
}

void SysConfig::Update2Set(platform::http::Context& c) {
  Api e(c);
  std::vector<service::dto::GetSetSysConfigReq> list;
  if (e.BindBody(list).AnswerIfFailed()) return;
  service::SysConfig s(e.Db(), e.Log());
  if (auto r = s.UpdateForSet(list); !r) return e.Error(500, r.error());
  e.OK("", "更新成功");
}

}  // namespace app::admin::apis
