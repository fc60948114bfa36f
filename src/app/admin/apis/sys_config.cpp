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
                     common::api::FailureAnswer::ErrorText(), "", [](Api& e, service::dto::SysConfigByKeyReq& req) {
                       return service::SysConfig(e.Db(), e.Log())
                           .GetWithKey(req)
                           .transform([](const service::dto::GetSysConfigByKEYForServiceResp& resp) {
                             return platform::record::to_json(resp);
                           });
                     });
}

void SysConfig::Get2SysApp(platform::http::Context& c) {
  common::api::Serve(
      c, common::api::Bind<service::dto::SysConfigGetToSysAppReq>{common::api::kFromQuery},
      common::api::FailureAnswer::Fixed("查询失败"), "查询成功",
      [](Api& e, service::dto::SysConfigGetToSysAppReq& req) {
        // Only front-end values are ever served without login, whatever was asked.
        // (assign(): g++ 12 warns wrongly about copying a one-letter literal.)
        req.IsFrontend.assign(1, '1');
        return service::SysConfig(e.Db(), e.Log())
            .GetWithKeyList(req)
            .transform([](const std::vector<models::SysConfig>& list) { return key_values(list, true); });
      });
}

void SysConfig::Get2Set(platform::http::Context& c) {
  common::api::Serve(c, common::api::kOpenDb, common::api::FailureAnswer::Fixed("查询失败"), "查询成功", [](Api& e) {
    return service::SysConfig(e.Db(), e.Log())
        .GetForSet()
        .transform([](const std::vector<service::dto::GetSetSysConfigReq>& list) { return key_values(list, false); });
  });
}

void SysConfig::Update2Set(platform::http::Context& c) {
  // A missing database handle and a body that does not bind are answered
  // together, with every error collected.
  auto bind = [](Api& e) -> std::optional<std::vector<service::dto::GetSetSysConfigReq>> {
    std::vector<service::dto::GetSetSysConfigReq> list;
    if (e.OpenDb().BindBody(list).AnswerIfFailed()) return std::nullopt;
    return list;
  };
  common::api::Serve(
      c, bind, common::api::FailureAnswer::ErrorText(), "更新成功",
      [](Api& e, const std::vector<service::dto::GetSetSysConfigReq>& list) {
        return service::SysConfig(e.Db(), e.Log()).UpdateForSet(list).transform([] { return boost::json::value(""); });
      });
}

}  // namespace app::admin::apis
