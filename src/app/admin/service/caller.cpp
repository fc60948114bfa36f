/*
 * Decides whether a console user may perform an action, using two measures: the rights of its role
 * and the rows its data scope shows. Rights checks go through within_rights, and scope checks turn
 * a scope code into a DataView and compare the views. Own() and place() load the caller's rights
 * and place on first use and keep them, so later checks on the same object do not see changes made
 * in between. Both fill members without a lock, so one object serves one thread at a time.
 */
#include "app/admin/service/caller.h"

#include <algorithm>
#include <tuple>

#include "common/service/error.h"
#include "common/service/links.h"

namespace app::admin::service {

namespace sql = platform::sql;
using common::service::Result;

namespace {

constexpr std::string_view kDbError = "db error:%s";

// The key of a department, for the departments a view shows.
struct ViewDept {
  int64_t DeptId = 0;
  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(ViewDept, DeptId)};
};

// A refusal carries only its text and is not logged, unlike a database failure.
std::unexpected<common::service::Error> refused(std::string_view why) {
  return common::service::Fault(std::string(why));
}

std::unexpected<common::service::Error> failed(const platform::log::Logger& log, std::string error) {
  // The log line is formatted before the error text is moved into the fault.
  log.Error(common::service::Formatted(kDbError, error));
  return common::service::Fault(std::move(error));
}

}  // namespace

bool DataView::Within(const DataView& outer, int64_t own_dept) const {
  if (outer.kind == Kind::kAll) return true;
  switch (kind) {
    case Kind::kAll:
      return false;
    case Kind::kOwnRows:
      // The holder's own rows count as rows of its department: with own_dept 7, an outer view of
      // {7, 8} holds them and one of {8} does not.
      return outer.kind == Kind::kOwnRows || outer.depts.contains(own_dept);
    case Kind::kDepts:
      // An empty department list shows no rows, so it is the only department view that fits inside
      // own rows.
      if (outer.kind == Kind::kOwnRows) return depts.empty();
      // std::ranges::includes needs sorted input, which std::set provides. {3, 5} lies within {3,
      // 5, 9}; {3, 6} does not.
      return std::ranges::includes(outer.depts, depts);
  }
  return false;
}

// The database and logger are kept as plain pointers and must outlive this object; the engine is
// shared.
Caller::Caller(sql::Database& db, const platform::log::Logger& log, std::string role_key, int64_t user_id,
               std::shared_ptr<platform::policy::Engine> engine)
    : db_(&db), log_(&log), role_key_(std::move(role_key)), user_id_(user_id), engine_(std::move(engine)) {}

bool Caller::Admin() const { return role_key_ == kAdminRoleKey; }

Result<Rights> Caller::Own() {
  // Only a successful read is kept; after a failure the next call reads again.
  if (!own_) {
    auto rights = SysRole(*db_, *log_).RightsOfKey(role_key_, engine_.get());
    if (!rights) return rights;
    own_ = std::move(*rights);
  }
  return *own_;
}

// There is no admin shortcut here: the admin's selection is also measured against Own().
Result<> Caller::MayFillRole(const Rights& selection) {
  return Own().and_then([&](const Rights& own) -> Result<> {
    if (!own.Covers(selection)) return refused(kMenusBeyondRights);
    return {};
  });
}

Result<> Caller::MayGiveRole(int64_t role_id) { return within_rights(role_id, kRoleBeyondRights); }

// Stops at the first role that is refused or cannot be read; an empty set passes.
Result<> Caller::MayActOnUsersOf(const std::set<int64_t>& role_ids) {
  for (int64_t role_id : role_ids)
    if (auto may = within_rights(role_id, kUserBeyondRights); !may) return may;
  return {};
}

Result<> Caller::MayChangeRole(int64_t role_id) { return within_rights(role_id, kRoleAboveRights); }

Result<> Caller::within_rights(int64_t role_id, std::string_view refusal) {
  // The admin passes before anything is read, so even a role id with no row is accepted.
  if (Admin()) return {};
  return Own().and_then([&](const Rights& own) {
    return SysRole(*db_, *log_).RightsOfRole(role_id, engine_.get()).and_then([&](const Rights& theirs) -> Result<> {
      if (!own.Covers(theirs)) return refused(refusal);
      return {};
    });
  });
}

Result<> Caller::MaySetDataScope(int64_t role_id, const std::string& scope, const std::set<int64_t>& depts) {
  if (Admin()) return {};
  return place().and_then([&](const common::actions::DataPermission& at) -> Result<> {
    // Its own role by the row it logs in with or by the key its token names.
    models::SysRole target;
    // A missing row is not a failure: target keeps RoleId 0, which turns off the key comparison
    // below.
    if (auto read = db_->First(models::SysRole{}.NewQuery(db_->dialect()).WhereKey(role_id), target, *log_);
        !read && !read.error().NotFound())
      return failed(*log_, read.error().message);
    if ((at.RoleId != 0 && role_id == at.RoleId) || (target.RoleId != 0 && target.RoleKey == role_key_))
      return refused(kOwnRoleScope);
    // Rights are checked before the view, so a role above the caller is refused as such even when
    // the scope is also too wide.
    return MayChangeRole(role_id).and_then([&] { return within_own_view(scope, depts); });
  });
}

Result<> Caller::MayMakeDataScope(const std::string& scope, const std::set<int64_t>& depts) {
  if (Admin()) return {};
  return within_own_view(scope, depts);
}

Result<DataView> Caller::own_view() {
  return place().and_then([&](const common::actions::DataPermission& at) -> Result<DataView> {
    // The departments of its own custom scope are its role's links.
    std::set<int64_t> own_links;
    // Links matter only for code "2"; for the other codes the set stays empty and view_of ignores
    // it.
    if (at.DataScope == "2") {
      sql::Query q = common::service::LinksOf<models::SysRoleDept>(db_->dialect());
      q.Where(q.Column(q.table(), "role_id") + " = ?", {at.RoleId});
      std::vector<models::SysRoleDept> links;
      if (auto read = db_->Find(q, links, *log_); !read) return failed(*log_, read.error().message);
      for (const auto& l : links) own_links.insert(l.DeptId);
    }
    return view_of(at.DataScope, own_links);
  });
}

Result<> Caller::within_own_view(const std::string& scope, const std::set<int64_t>& depts) {
  return place().and_then([&](const common::actions::DataPermission& at) {
    return own_view().and_then([&](const DataView& own) {
      // Both views are built at the caller's place. For a caller in department 7 with scope "3", a
      // wanted "5" fits; a wanted "4" that also reaches department 9 gives {7, 9} and is refused.
      return view_of(scope, depts).and_then([&](const DataView& wanted) -> Result<> {
        if (!wanted.Within(own, at.DeptId)) return refused(kScopeBeyondOwn);
        return {};
      });
    });
  });
}

Result<> Caller::MayPlaceUser(int64_t user_id, int64_t from, int64_t to) {
  // A new user has id 0 and is checked even when from equals to, because it is being placed for
  // the first time.
  if (Admin() || (user_id != 0 && from == to)) return {};
  if (user_id != 0 && user_id == user_id_) return refused(kOwnDept);
  return place().and_then([&](const common::actions::DataPermission& at) {
    return own_view().and_then([&](const DataView& own) -> Result<> {
      // A view of its own rows gives no department but the one it sits in:
      // the users placed there see no further than the caller's own place.
      const bool seen = own.kind == DataView::Kind::kAll ||
                        (own.kind == DataView::Kind::kDepts && own.depts.contains(to)) ||
                        (own.kind == DataView::Kind::kOwnRows && at.DeptId != 0 && to == at.DeptId);
      if (!seen) return refused(kDeptBeyondOwn);
      return {};
    });
  });
}

Result<DataView> Caller::view_of(const std::string& scope, const std::set<int64_t>& depts) {
  return place().and_then([&](const common::actions::DataPermission& at) -> Result<DataView> {
    // As the data-scope filter reads a code: anything but one of these five
    // characters filters nothing.
    const char code = scope.size() == 1 ? scope[0] : '1';
    switch (code) {
      case '2':
        return DataView{.kind = DataView::Kind::kDepts, .depts = depts};
      case '3':
        return DataView{.kind = DataView::Kind::kDepts, .depts = {at.DeptId}};
      case '4': {
        // The caller's department and every department whose path holds it.
        sql::Query q = models::SysDept{}.NewQuery(db_->dialect());
        // The slashes on both sides keep ids whole: for department 7 the pattern %/7/% matches
        // /0/7/9/ but not /0/17/.
        q.Where(q.Column(q.table(), "dept_path") + " LIKE ?", {"%/" + std::to_string(at.DeptId) + "/%"});
        std::vector<ViewDept> below;
        if (auto read = db_->Find(q, below, *log_); !read) return failed(*log_, read.error().message);
        // The caller's department is put in first, so the view holds it even if no path matches.
        DataView view{.kind = DataView::Kind::kDepts, .depts = {at.DeptId}};
        for (const auto& d : below) view.depts.insert(d.DeptId);
        return view;
      }
      case '5':
        return DataView{.kind = DataView::Kind::kOwnRows};
      default:
        // A default DataView is kAll.
        return DataView{};
    }
  });
}

Result<common::actions::DataPermission> Caller::place() {
  if (!place_) {
    auto p = common::actions::newDataPermission(*db_, std::to_string(user_id_));
    if (!p) return failed(*log_, p.error().text);
    place_ = std::move(*p);
  }
  return *place_;
}

}  // namespace app::admin::service
