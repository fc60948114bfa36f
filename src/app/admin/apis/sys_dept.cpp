/*
 * Most handlers here are one call of Serve: it binds the request, runs a lambda on a service built
 * for that request, and answers. The lambdas return Results, so transform shapes the data on
 * success alone and an error passes through untouched to the handler's failure answer. The role
 * tree combines two such Results into one object.
 */
#include "app/admin/apis/sys_dept.h"

namespace app::admin::apis {

namespace rec = platform::record;
using platform::http::Context;

namespace {
service::SysDept depts(common::api::Api& e) { return service::SysDept(e.Db(), e.Log()); }
}  // namespace

void SysDept::GetPage(Context& c) {
  common::api::Serve(c, common::api::Bind<PageReq>{common::api::kFromQueryForm}, Answer::Fixed("查询失败"), "查询成功",
                     [](Api& e, PageReq& req) { return depts(e).SetDeptPage(req).transform(common::api::ToJson); });
}

void SysDept::Insert(Context& c) {
  // DeptId is read inside transform, after the service has run, so a failed insert never answers a
  // key.
  common::api::Serve(c, common::api::kCreating<InsertReq>, Answer::Fixed("创建失败"), "创建成功",
                     [](Api& e, InsertReq& req) { return depts(e).Insert(req).transform([&] { return req.DeptId; }); });
}

void SysDept::Update(Context& c) {
  common::api::Serve(c, common::api::kChanging<UpdateReq>, Answer::ErrorText(), "更新成功",
                     [](Api& e, UpdateReq& req) { return depts(e).Update(req).transform([&] { return req.DeptId; }); });
}

void SysDept::Delete(Context& c) {
  common::api::Serve(c, common::api::Bind<DeleteReq>{common::api::kFromJsonPath}, Answer::Fixed("删除失败"), "删除成功",
                     [](Api& e, DeleteReq& req) { return Stored::Delete(e, req); });
}

void SysDept::Get2Tree(Context& c) {
  common::api::Serve(c, common::api::Bind<PageReq>{common::api::kFromQueryForm}, Answer::Fixed("查询失败"), "",
                     [](Api& e, PageReq& req) { return depts(e).SetDeptTree(req).transform(common::api::ToJson); });
}

void SysDept::GetDeptTreeRoleSelect(Context& c) {
  common::api::Serve(c, common::api::kOpenDb, Answer::ErrorText(), "", [&](Api& e) -> Result<boost::json::value> {
    // A role id that is not a number reads as 0: the tree without selection.
    int64_t role_id = 0;
    // Setting 0 again keeps the outcome independent of what a failed from_text leaves in role_id.
    if (!rec::from_text(c.Param("roleId"), role_id)) role_id = 0;
    service::SysDept s = depts(e);
    // and_then stops at a failed label tree, so the role is not queried in that case.
    return s.SetDeptLabel().and_then([&](const std::vector<models::DeptLabel>& labels) {
      // Role 0 skips the query: a default-built Result counts as success with an empty list, and
      // checkedKeys is then an empty array.
      auto checked = role_id != 0 ? s.GetWithRoleId(role_id) : Result<std::vector<int64_t>>{};
      return checked.transform([&](const std::vector<int64_t>& keys) -> boost::json::value {
        return boost::json::object{{"depts", rec::to_json(labels)}, {"checkedKeys", rec::to_json(keys)}};
      });
    });
  });
}

}  // namespace app::admin::apis
