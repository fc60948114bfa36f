// The department area's handlers ("/dept", "/deptTree" and the frame's
// "/roleDeptTreeselect/:roleId").
#pragma once

#include "app/admin/service/dto/sys_dept.h"
#include "app/admin/service/sys_dept.h"
#include "common/api/crud.h"

namespace app::admin::apis {

struct SysDept : common::api::StoredArea<SysDept, models::SysDept, service::SysDept> {
  using PageReq = service::dto::SysDeptGetPageReq;
  using InsertReq = service::dto::SysDeptInsertReq;
  using UpdateReq = service::dto::SysDeptUpdateReq;
  static constexpr common::api::Options kOptions{.name = "SysDept",
                                                 .routes = common::api::kGet,
                                                 .get_from = common::api::kFromJsonPath,
                                                 .messages = {.get = Answer::Fixed("查询失败")}};

  // GET "/dept": the record tree of the matching departments (a list).
  static void GetPage(platform::http::Context& c);
  // POST "/dept": answers the request's deptId (0 unless it gave one).
  static void Insert(platform::http::Context& c);
  // PUT "/dept/:id": answers the department's key; the path's id wins over
  // a body "deptId".
  static void Update(platform::http::Context& c);
  // DELETE "/dept": the ids from the body, or the path.
  static void Delete(platform::http::Context& c);
  // GET "/deptTree": the label tree of the matching departments.
  static void Get2Tree(platform::http::Context& c);
  // GET "/api/v1/roleDeptTreeselect/:roleId": the label tree of all
  // departments and the department ids of the role's custom data scope.
  static void GetDeptTreeRoleSelect(platform::http::Context& c);
};

}  // namespace app::admin::apis
