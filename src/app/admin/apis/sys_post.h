// The handlers of the posts area ("/post").
#pragma once

#include "app/admin/models/sys_post.h"
#include "app/admin/service/dto/sys_post.h"
#include "common/api/crud.h"

namespace app::admin::apis {

// The area adds no handler of its own; StoredArea works from these request types and the options
// below.
struct SysPost : common::api::StoredArea<SysPost, models::SysPost> {
  using PageReq = service::dto::SysPostPageReq;
  using InsertReq = service::dto::SysPostInsertReq;
  using UpdateReq = service::dto::SysPostUpdateReq;
  // Each of these four failures shows the client its cause: an update failing with "timeout"
  // answers "岗位更新失败！错误详情：timeout". The other messages keep the defaults of Options.
  static constexpr common::api::Options kOptions{.name = "SysPost",
                                                 .messages = {.get = Answer::Prefix("岗位信息获取失败！错误详情："),
                                                              .insert = Answer::Prefix("新建岗位失败！错误详情："),
                                                              .update = Answer::Prefix("岗位更新失败！错误详情："),
                                                              .remove = Answer::Prefix("岗位删除失败！错误详情：")}};
};

}  // namespace app::admin::apis
