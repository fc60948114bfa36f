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
  common::api::Serve(c, common::api::Bind<service::dto::SysConfigByKeyReq>{common::api::kFromPath},
                     common::api::FailureAnswer::ErrorText(), "",
                     [](Api& e, service::dto::SysConfigByKeyReq& req) -> common::api::Result<boost::json::value> {
                       service::dto::GetSysConfigByKEYForServiceResp resp;
                       if (auto r = service::SysConfig(e.Db(), e.Log()).GetWithKey(req, resp); !r)
                         return std::unexpected(r.error());
                       return platform::record::to_json(resp);
                     });
}

void SysConfig::Get2SysApp(platform::http::Context& c) {
  common::api::Serve(c, common::api::Bind<service::dto::SysConfigGetToSysAppReq>{common::api::kFromQuery},
                     common::api::FailureAnswer::Fixed("查询失败"), "查询成功",
                     [](Api& e, service::dto::SysConfigGetToSysAppReq& req) -> common::api::Result<boost::json::value> {
                       // Only front-end values are ever served without login, whatever was asked.
                       // (assign(): g++ 12 warns wrongly about copying a one-letter literal.)
                       req.IsFrontend.assign(1, '1');
                       std::vector<models::SysConfig> list;
                       if (auto r = service::SysConfig(e.Db(), e.Log()).GetWithKeyList(req, list); !r)
                         return std::unexpected(r.error());
                       return key_values(list, true);
                     });
}

void SysConfig::Get2Set(platform::http::Context& c) {
  common::api::Serve(c, common::api::kOpenDb, common::api::FailureAnswer::Fixed("查询失败"), "查询成功",
                     [](Api& e) -> common::api::Result<boost::json::value> {
                       std::vector<service::dto::GetSetSysConfigReq> list;
                       if (auto r = service::SysConfig(e.Db(), e.Log()).GetForSet(list); !r)
                         return std::unexpected(r.error());
                       return key_values(list, false);
                     });
}

void SysConfig::Update2Set(platform::http::Context& c) {
  Api e(c);
  std::vector<service::dto::GetSetSysConfigReq> list;
  if (e.BindBody(list).AnswerIfFailed()) return;
  service::SysConfig s(e.Db(), e.Log());
  if (auto r = s.UpdateForSet(list); !r) return e.Error(500, r.error().text);
  e.OK("", "更新成功");
}

}  // namespace app::admin::apis
