// The department area's handlers ("/dept", "/deptTree" and the frame's
// "/roleDeptTreeselect/:roleId").
#pragma once

#include "app/admin/service/dto/sys_dept.h"
#include "app/admin/service/sys_dept.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysDept : common::api::StoredArea<SysDept, models::SysDept> {
  static constexpr unsigned kOwnSteps =
      common::api::kOwnService | common::api::kOwnGetPage | common::api::kOwnInsert | common::api::kOwnUpdate;
  using Service = service::SysDept;
  using PageReq = service::dto::SysDeptGetPageReq;
  using InsertReq = service::dto::SysDeptInsertReq;
  using UpdateReq = service::dto::SysDeptUpdateReq;
  // Update binds the body first, then the path: the path's id wins over a
  // body "deptId".
  static constexpr common::api::Options kOptions{
      .name = "SysDept",
      .paged = false,
      .get_from = common::api::kFromJsonPath,
      .delete_from = common::api::kFromJsonPath,
      .messages = {
          .get = Answer::Fixed("查询失败"), .insert = Answer::Fixed("创建失败"), .remove = Answer::Fixed("删除失败")}};

  // GET "/dept": the record tree of the matching departments (a list).
  static Result<> GetPage(Api& e, PageReq& req, int64_t&) {
    auto tree = service::SysDept(e.Db(), e.Log()).SetDeptPage(req);
    if (!tree) return std::unexpected(tree.error());
    return platform::record::to_json(*tree);
  }
  // POST "/dept": answers the request's deptId (0 unless it gave one).
  static Result<int64_t> Insert(Api& e, InsertReq& req) {
    return common::api::Answered(service::SysDept(e.Db(), e.Log()).Insert(req), req.DeptId);
  }
  // PUT "/dept/:id": answers the department's key.
  static Result<int64_t> Update(Api& e, UpdateReq& req) {
    return common::api::Answered(service::SysDept(e.Db(), e.Log()).Update(req), req.DeptId);
  }
  // GET "/deptTree": the label tree of the matching departments.
  static void Get2Tree(platform::http::Context& c);
  // GET "/api/v1/roleDeptTreeselect/:roleId": the label tree of all
  // departments and the department ids of the role's custom data scope.
  static void GetDeptTreeRoleSelect(platform::http::Context& c);
};

}  // namespace app::admin::apis
