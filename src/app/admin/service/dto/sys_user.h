// The request records of the console users and of the caller's own account.
#pragma once

#include <string>
#include <vector>

#include "app/admin/models/sys_user.h"
#include "common/dto/pagination.h"
#include "common/dto/requests.h"
#include "common/models/models.h"
#include "common/service/service.h"
#include "platform/json/record.h"

namespace app::admin::service::dto {

namespace rec = platform::record;

// A request's fields into the user of the same names, empty ones included;
// the key only when the request gives one, never the changer ids.
template <class Req>
void GenerateUser(const Req& req, models::SysUser& m) {
  // Req must have a UserId, which decides whether the key is copied: 0 keeps the user's own, 5
  // makes it 5. Fields the request lacks are left alone in the user, which lets a request of two
  // fields share this with the full ones.
  common::service::CopyFields(req, m, common::service::Copy{.key = req.UserId != 0, .changer = false});
}

// Joined only when "deptId" is given: the users whose department's path
// holds that text anywhere (so "1" also finds departments 11 and 21).
struct DeptJoin {
  std::string DeptId;
  // The table is named here because the path belongs to the joined department and not to the user;
  // the join itself is declared where the page request embeds this record.
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(DeptJoin, DeptId, {.search = "type:contains;column:dept_path;table:sys_dept"}),
  };
};

// One field for each sortable column. The tags spell out the columns, since the Order ending keeps
// the field names from being column names.
struct SysUserOrder {
  static constexpr std::string_view kTable = models::SysUser::kTable;
  std::string UserIdOrder, UsernameOrder, StatusOrder, CreatedAtOrder;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysUserOrder, UserIdOrder, {.search = "type:order;column:user_id"}),
      BRANDEL_FIELD(SysUserOrder, UsernameOrder, {.search = "type:order;column:username"}),
      BRANDEL_FIELD(SysUserOrder, StatusOrder, {.search = "type:order;column:status"}),
      BRANDEL_FIELD(SysUserOrder, CreatedAtOrder, {.search = "type:order;column:created_at"}),
  };
};

struct SysUserGetPageReq {
  static constexpr std::string_view kTable = models::SysUser::kTable;
  common::dto::Pagination Pagination;
  int64_t UserId = 0;
  // RoleId and PostId are text here but numbers in the create and update requests; both still have
  // to match exactly.
  std::string Username, NickName, Phone, RoleId, Sex, Email, PostId, Status;
  // Written with dto:: because the member has the name of its own type, which an unqualified use
  // would clash with.
  dto::DeptJoin DeptJoin;
  dto::SysUserOrder SysUserOrder;
  // The left join pairs sys_user.dept_id with sys_dept.dept_id, and DeptJoin's condition then
  // works on the joined row. A user without a department has no path, so a given deptId does not
  // find them.
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(SysUserGetPageReq, Pagination, {.search = "-", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysUserGetPageReq, UserId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysUserGetPageReq, Username, {.search = "type:contains"}),
      BRANDEL_FIELD(SysUserGetPageReq, NickName, {.search = "type:contains"}),
      BRANDEL_FIELD(SysUserGetPageReq, Phone, {.search = "type:contains"}),
      BRANDEL_FIELD(SysUserGetPageReq, RoleId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysUserGetPageReq, Sex, {.search = "type:exact"}),
      BRANDEL_FIELD(SysUserGetPageReq, Email, {.search = "type:contains"}),
      BRANDEL_FIELD(SysUserGetPageReq, PostId, {.search = "type:exact"}),
      BRANDEL_FIELD(SysUserGetPageReq, Status, {.search = "type:exact"}),
      BRANDEL_FIELD(SysUserGetPageReq, DeptJoin,
                    {.search = "type:left;on:dept_id:dept_id;table:sys_user;join:sys_dept", .flags = rec::kEmbedded}),
      BRANDEL_FIELD(SysUserGetPageReq, SysUserOrder, {.flags = rec::kEmbedded}),
  };
};

// The path's "id" (or a body "id") and the body's "ids".
struct SysUserById : common::dto::ObjectById, common::models::ControlBy {
  // Both bases have a kFields, so the bare name would be ambiguous; this joins the two lists into
  // one.
  static constexpr auto kFields = std::tuple_cat(ObjectById::kFields, ControlBy::kFields);
};

struct SysUserInsertReq : common::models::ControlBy {
  int64_t UserId = 0;
  std::string Username, Password, NickName, Phone;
  int64_t RoleId = 0;
  std::string Avatar, Sex, Email;
  int64_t DeptId = 0, PostId = 0;
  std::string Remark, Status;
  // DeptId has to be 1 or more, so a valid create request always names a department. Password,
  // role and post carry no rule and pass when absent, as an empty text or 0.
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysUserInsertReq, UserId),
                 BRANDEL_FIELD(SysUserInsertReq, Username, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserInsertReq, Password),
                 BRANDEL_FIELD(SysUserInsertReq, NickName, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserInsertReq, Phone, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserInsertReq, RoleId), BRANDEL_FIELD(SysUserInsertReq, Avatar),
                 BRANDEL_FIELD(SysUserInsertReq, Sex), BRANDEL_FIELD(SysUserInsertReq, Email, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserInsertReq, DeptId, {.validate = "required,min=1"}),
                 BRANDEL_FIELD(SysUserInsertReq, PostId), BRANDEL_FIELD(SysUserInsertReq, Remark),
                 BRANDEL_FIELD(SysUserInsertReq, Status, {.validate = "required"})},
      ControlBy::kFields);

  void Generate(models::SysUser& m) const {
    GenerateUser(*this, m);
    // GenerateUser leaves the changer ids out, so the creator is set here; the changer's id is
    // still not carried over.
    m.CreateBy = CreateBy;
  }
  int64_t GetId() const { return UserId; }
};

// Never a password, never the changer ids: the update's write leaves every
// empty field as stored.
struct SysUserUpdateReq : common::models::ControlBy {
  int64_t UserId = 0;
  std::string Username, NickName, Phone;
  int64_t RoleId = 0;
  std::string Avatar, Sex, Email;
  int64_t DeptId = 0, PostId = 0;
  std::string Remark, Status;
  // Status carries no rule here, unlike on create: an update that omits it keeps the stored one,
  // since empty fields are not written.
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(SysUserUpdateReq, UserId),
                 BRANDEL_FIELD(SysUserUpdateReq, Username, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserUpdateReq, NickName, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserUpdateReq, Phone, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserUpdateReq, RoleId), BRANDEL_FIELD(SysUserUpdateReq, Avatar),
                 BRANDEL_FIELD(SysUserUpdateReq, Sex), BRANDEL_FIELD(SysUserUpdateReq, Email, {.validate = "required"}),
                 BRANDEL_FIELD(SysUserUpdateReq, DeptId, {.validate = "required,min=1"}),
                 BRANDEL_FIELD(SysUserUpdateReq, PostId), BRANDEL_FIELD(SysUserUpdateReq, Remark),
                 BRANDEL_FIELD(SysUserUpdateReq, Status)},
      ControlBy::kFields);

  // Sets no creator, so the one already in the user stays.
  void Generate(models::SysUser& m) const { GenerateUser(*this, m); }
  int64_t GetId() const { return UserId; }
};

// Key and status only, both required: UserId 0 is refused by validation, so a request that passed
// it also sets the user's key in Generate.
struct UpdateSysUserStatusReq : common::models::ControlBy {
  int64_t UserId = 0;
  std::string Status;
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{BRANDEL_FIELD(UpdateSysUserStatusReq, UserId, {.validate = "required,min=1"}),
                                BRANDEL_FIELD(UpdateSysUserStatusReq, Status, {.validate = "required"})},
                     ControlBy::kFields);
  void Generate(models::SysUser& m) const { GenerateUser(*this, m); }
  int64_t GetId() const { return UserId; }
};

// Sets a new password for the user of the given key; unlike PassWord it asks for no old one.
struct ResetSysUserPwdReq : common::models::ControlBy {
  int64_t UserId = 0;
  std::string Password;
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{BRANDEL_FIELD(ResetSysUserPwdReq, UserId, {.validate = "required,min=1"}),
                                BRANDEL_FIELD(ResetSysUserPwdReq, Password, {.validate = "required"})},
                     ControlBy::kFields);
  void Generate(models::SysUser& m) const { GenerateUser(*this, m); }
  int64_t GetId() const { return UserId; }
};

// Filled by the avatar handler, never bound from a request.
struct UpdateSysUserAvatarReq : common::models::ControlBy {
  int64_t UserId = 0;
  std::string Avatar;
  // The fields carry no rules, as the values are set by code; a UserId left at 0 would leave the
  // user's key as it was.
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(UpdateSysUserAvatarReq, UserId), BRANDEL_FIELD(UpdateSysUserAvatarReq, Avatar)},
      ControlBy::kFields);
  void Generate(models::SysUser& m) const { GenerateUser(*this, m); }
  int64_t GetId() const { return UserId; }
};

// The caller's own password change.
struct PassWord {
  // Names no user, so the account to change has to be settled outside this record. It has no
  // Generate either, so it is not laid over a user the way the other password request is.
  std::string NewPassword, OldPassword;
  static constexpr auto kFields = std::tuple{
      BRANDEL_FIELD(PassWord, NewPassword, {.validate = "required"}),
      BRANDEL_FIELD(PassWord, OldPassword, {.validate = "required"}),
  };
};

}  // namespace app::admin::service::dto
