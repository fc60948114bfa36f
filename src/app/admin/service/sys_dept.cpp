#include "app/admin/service/sys_dept.h"

#include <unordered_map>
#include <unordered_set>

#include "app/admin/service/id_path.h"
#include "app/admin/service/tree.h"
#include "common/dto/search.h"
#include "platform/log/log.h"

namespace app::admin::service {

namespace sql = platform::sql;
using models::DeptLabel;

namespace {

sql::Query live_depts(sql::Dialect d) { return models::SysDept{}.NewQuery(d); }

// The first live department with key `key`, when there is one.
std::optional<models::SysDept> live_dept(sql::Executor& db, int64_t key, const platform::log::Logger& log) {
  models::SysDept dept;
  if (!db.First(live_depts(db.dialect()).WhereKey(key), dept, log)) return std::nullopt;
  return dept;
}

// The id path of department `key` under `parent` (the parent as read in the
// caller's transaction): "/0/" and the own part on top, else the parent's
// path and the own part, which stands alone when no live parent has `parent`.
std::string dept_path(int64_t key, int64_t parent, const std::optional<models::SysDept>& parent_row) {
  const std::string own = std::to_string(key) + "/";
  if (parent == 0) return "/0/" + own;
  return parent_row ? parent_row->DeptPath + own : own;
}

// Whether the parent links from `parent` upwards reach `key`: a department
// put there would be its own ancestor, drop out of every tree with all below
// it, and repeat ids in the paths below it. Deleted departments count, since
// their links still join the rows around them.
sql::Result<bool> reaches(sql::Executor& db, int64_t parent, int64_t key, const platform::log::Logger& log) {
  std::unordered_map<int64_t, int64_t> parent_of;
  sql::Query all = live_depts(db.dialect());
  all.Unscoped();
  sql::RowSink collect = [&](const sql::Row& row) { parent_of.emplace(row.Int(0), row.IsNull(1) ? 0 : row.Int(1)); };
  if (auto read = db.Raw(all.SelectSql({"dept_id", "parent_id"}), collect, log); !read)
    return std::unexpected(read.error());
  std::unordered_set<int64_t> seen;
  for (int64_t at = parent; at != 0 && seen.insert(at).second;) {
    if (at == key) return true;
    auto up = parent_of.find(at);
    if (up == parent_of.end()) break;
    at = up->second;
  }
  return false;
}

struct DeptShape {
  static int64_t Key(const models::SysDept& d) { return d.DeptId; }
  static int64_t Parent(const models::SysDept& d) { return d.ParentId; }
  static bool Leaf(const models::SysDept&) { return false; }
};
struct DeptLabelShape : DeptShape {
  static DeptLabel Top(const models::SysDept& d) { return {d.DeptId, d.DeptName, {}}; }
  static DeptLabel Child(const models::SysDept& d) { return Top(d); }
  static std::vector<DeptLabel>& Children(DeptLabel& node) { return node.Children; }
};
struct DeptRecordShape : DeptShape {
  static models::SysDept Top(const models::SysDept& d) { return d; }
  // A child shows its own fields and its creation time; the creator,
  // changer and change time stay empty.
  static models::SysDept Child(const models::SysDept& d) {
    using D = models::SysDept;
    return common::service::KeepOnly(d, &D::DeptId, &D::ParentId, &D::DeptPath, &D::DeptName, &D::Sort, &D::Leader,
                                     &D::Phone, &D::Email, &D::Status, &D::CreatedAt);
  }
  static std::vector<models::SysDept>& Children(models::SysDept& node) { return node.Children.emplace(); }
};

}  // namespace

std::vector<DeptLabel> DeptLabelTree(const std::vector<models::SysDept>& list) {
  return BuildTree(list, DeptLabelShape{});
}

std::vector<models::SysDept> DeptRecordTree(const std::vector<models::SysDept>& list) {
  return BuildTree(list, DeptRecordShape{});
}

Result<> SysDept::Get(int64_t id, models::SysDept& out) { return records().Get(id, out); }

Result<> SysDept::Remove(const std::vector<int64_t>& ids) { return records().Remove(ids); }

Result<> SysDept::Insert(const dto::SysDeptInsertReq& req) {
  using common::service::Failure;
  models::SysDept dept;
  req.Generate(dept);
  return common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    if (auto made = dept.Insert(tx, *Log); !made) return Failure(*Log, "db error:", made.error().message);
    if (dept.ParentId != 0) {
      auto loop = reaches(tx, dept.ParentId, dept.DeptId, *Log);
      if (!loop) return Failure(*Log, "db error:", loop.error().message);
      if (*loop) return std::unexpected(std::string(kDeptParentLoop));
    }
    const auto parent = dept.ParentId != 0 ? live_dept(tx, dept.ParentId, *Log) : std::nullopt;
    const std::string path = dept_path(dept.DeptId, dept.ParentId, parent);
    auto written =
        tx.UpdateColumns(live_depts(tx.dialect()).WhereKey(dept.DeptId), {{"dept_path", sql::Value{path}}}, *Log);
    if (!written) return Failure(*Log, "db error:", written.error().message);
    return {};
  });
}

Result<> SysDept::Update(const dto::SysDeptUpdateReq& req) {
  using common::service::Failure;
  std::string previous;
  auto lay_over = [&](sql::Executor& tx, models::SysDept& dept) -> Result<> {
    previous = dept.DeptPath;
    req.Generate(dept);
    std::optional<models::SysDept> parent;
    if (dept.ParentId != 0) {
      parent = live_dept(tx, dept.ParentId, *Log);
      auto loop = reaches(tx, dept.ParentId, dept.DeptId, *Log);
      if (!loop) return Failure(*Log, "UpdateSysDept error:", loop.error().message);
      // A parent whose path lies below this one's would repeat ids too.
      if (*loop || (parent && !previous.empty() && parent->DeptPath.starts_with(previous)))
        return std::unexpected(std::string(kDeptParentLoop));
    }
    dept.DeptPath = dept_path(dept.DeptId, dept.ParentId, parent);
    return {};
  };
  auto move_below = [&](sql::Executor& tx, models::SysDept& dept) -> Result<> {
    if (previous.empty() || previous == dept.DeptPath) return {};
    auto moved = MovePaths(tx, live_depts(tx.dialect()), "dept_path", previous, previous, dept.DeptPath, dept.DeptId,
                           true, *Log);
    if (!moved) return Failure(*Log, "UpdateSysDept error:", moved.error().message);
    return {};
  };
  return records().Change(req.DeptId, lay_over, move_below);
}

Result<> SysDept::get_list(const dto::SysDeptGetPageReq& req, std::vector<models::SysDept>& list) {
  sql::Query q = live_depts(Orm->dialect());
  q.Apply(common::dto::MakeCondition(req)).Order(q.Column(q.table(), q.key()));
  if (auto read = Orm->Find(q, list, *Log); !read) {
    Log->Error("db error:" + read.error().message);
    return std::unexpected(read.error().message);
  }
  return {};
}

Result<std::vector<DeptLabel>> SysDept::SetDeptTree(const dto::SysDeptGetPageReq& req) {
  std::vector<models::SysDept> list;
  if (auto read = get_list(req, list); !read) return std::unexpected(read.error());
  return DeptLabelTree(list);
}

Result<std::vector<models::SysDept>> SysDept::SetDeptPage(const dto::SysDeptGetPageReq& req) {
  std::vector<models::SysDept> list;
  if (auto read = get_list(req, list); !read) return std::unexpected(read.error());
  return DeptRecordTree(list);
}

Result<std::vector<DeptLabel>> SysDept::SetDeptLabel() {
  std::vector<models::SysDept> list;
  sql::Query q = live_depts(Orm->dialect());
  q.Order(q.Column(q.table(), q.key()));
  if (auto read = Orm->Find(q, list, *Log); !read) {
    platform::log::Default().Error("find dept list error, " + read.error().message);
    return std::unexpected(read.error().message);
  }
  return DeptLabelTree(list);
}

Result<std::vector<int64_t>> SysDept::GetWithRoleId(int64_t role_id) {
  const sql::Dialect d = Orm->dialect();
  const std::string links = "sys_role_dept", depts = "sys_dept";
  sql::Query q(d);
  q.SetTable(links);
  const std::string join =
      "LEFT JOIN " + q.Quote(depts) + " ON " + q.Column(depts, "dept_id") + " = " + q.Column(links, "dept_id");
  // A link to a department without a row has no parent: it must not turn
  // the NOT IN into "unknown" for every row.
  const std::string parents = "SELECT " + q.Column(depts, "parent_id") + " FROM " + q.Quote(links) + " " + join +
                              " WHERE " + q.Column(links, "role_id") + " = ? AND " + q.Column(depts, "parent_id") +
                              " IS NOT NULL";
  q.Join(join)
      .Where(q.Column(links, "role_id") + " = ?", {role_id})
      .Where(q.Column(links, "dept_id") + " NOT IN (" + parents + ")", {role_id})
      .Order(q.Column(links, "dept_id"));
  std::vector<int64_t> ids;
  sql::RowSink collect = [&](const sql::Row& row) { ids.push_back(row.Int(0)); };
  if (auto read = Orm->Raw(q.SelectSql({"dept_id"}), collect, *Log); !read)
    return std::unexpected(read.error().message);
  return ids;
}

}  // namespace app::admin::service
