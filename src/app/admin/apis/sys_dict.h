// The handlers of the dictionaries area: types ("/dict/type") and entries
// ("/dict/data", "/dict-data/option-select").
#pragma once

#include "app/admin/models/sys_dict.h"
#include "app/admin/service/dto/sys_dict.h"
#include "common/api/crud.h"

namespace app::admin::apis {

namespace dict_detail {
// Both dictionary areas share these lines, so a change of wording here changes the log of types
// and entries alike.
inline constexpr common::service::LogLines kLogLines{.page = "db error: %s",
                                                     .all = "db error: %s",
                                                     .get_missing = "db error: %s",
                                                     .get = "db error: %s",
                                                     .insert = "db error: %s",
                                                     .update = "db error: %s"};
}  // namespace dict_detail

// Insert and Delete are written out because each puts a condition before the stored operation; the
// remaining handlers are left to StoredArea, driven by the request types and options named here.
struct SysDictType : common::api::StoredArea<SysDictType, models::SysDictType> {
  using PageReq = service::dto::SysDictTypeGetPageReq;
  using InsertReq = service::dto::SysDictTypeInsertReq;
  using UpdateReq = service::dto::SysDictTypeUpdateReq;
  // No remove message is set, so Delete below, which passes messages.remove on, answers with the
  // default that Options holds.
  static constexpr common::api::Options kOptions{
      .name = "SysDictType",
      .messages = {.get = Answer::Fixed("查询失败"),
                   .insert = Answer::Prefix(" 创建字典类型失败，详情：").Logged(),
                   .update = Answer::Fixed("更新失败").Logged(),
                   .all = Answer::ErrorText()},
      .log_lines = dict_detail::kLogLines};

  // POST "/dict/type": a type that a live row holds is refused.
  static void Insert(platform::http::Context& c) {
    // Taking the failure answer from kOptions keeps a single wording for this handler and the
    // area's options.
    common::api::Serve(c, common::api::kCreating<InsertReq>, kOptions.messages.insert, "创建成功",
                       [](Api& e, InsertReq& req) {
                         // The column and the text belong together: the refusal names the value
                         // found in dict_type, so a taken type "color" reads "当前字典类型[color]已经存在！".
                         return Stored::Insert(e, req, {.column = "dict_type", .taken = "当前字典类型[%s]已经存在！"});
                       });
  }
  // DELETE "/dict/type": an empty id list deletes nothing ("无权删除该数据")
  // instead of being refused by the record layer.
  static void Delete(platform::http::Context& c) {
    // Only the body is bound here; ids in the path are not read.
    common::api::Serve(c, common::api::Bind<DeleteReq>{common::api::kFromJson}, kOptions.messages.remove, "删除成功",
                       [](Api& e, DeleteReq& req) -> Result<boost::json::value> {
                         // The check must come before Stored::Delete. Its error leaves through the
                         // same failure answer as a failed delete, so the caller sees one form for
                         // both.
                         if (req.Ids.empty()) return std::unexpected(std::string(common::service::kNoDelete));
                         return Stored::Delete(e, req);
                       });
  }
};

// Entries need no handler of their own: StoredArea does the work with these types. Unlike the
// dictionary types above, they also name their own GetReq.
struct SysDictData : common::api::StoredArea<SysDictData, models::SysDictData> {
  using PageReq = service::dto::SysDictDataGetPageReq;
  using GetReq = service::dto::SysDictDataGetReq;
  using InsertReq = service::dto::SysDictDataInsertReq;
  using UpdateReq = service::dto::SysDictDataUpdateReq;
  // A failed get is logged as a warning with its own format, while the client receives the fixed
  // text without the error's details.
  static constexpr common::api::Options kOptions{
      .name = "SysDictData",
      .messages = {.get = Answer::Fixed("查询失败").LoggedAsWarning("Get error: %s"),
                   .insert = Answer::Fixed("创建失败"),
                   .update = Answer::Fixed("更新失败"),
                   .remove = Answer::Fixed("删除失败")},
      .log_lines = dict_detail::kLogLines};
};

}  // namespace app::admin::apis
