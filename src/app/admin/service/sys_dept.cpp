#include "app/admin/service/sys_dept.h"

#include <unordered_map>
#include <unordered_set>

#include "app/admin/models/sys_role.h"
#include "app/admin/service/id_path.h"
#include "app/admin/service/tree.h"
#include "common/dto/search.h"
#include "platform/log/log.h"

namespace app::admin::service {

namespace sql = platform::sql;
using models::DeptLabel;

namespace {

sql::Query live_depts(sql::Dialect d) { return models::SysDept{}.NewQuery(d); }

// The id path of `dept`, read in the caller's transaction: "/0/" and the
// own part on top, else the live parent's path and the own part, which
// stands alone when no live row has the parent key. Refused when the parent
// links from the parent upwards reach the department itself: put there it
// would be its own ancestor, drop out of every tree with all below it, and
// repeat ids in the paths below it. Deleted departments count, since their
// links still join the rows around them; so does a parent whose path lies
// below `previous`, the department's path before the change. A failed read
// is logged after `line`.
Result<std::string> dept_path(sql::Executor& db, const models::SysDept& dept, std::string_view previous,
                              std::string_view line, const platform::log::Logger& log) {
  const std::string own = std::to_string(dept.DeptId) + "/";
  if (dept.ParentId == 0) return "/0/" + own;
  std::unordered_map<int64_t, int64_t> parent_of;
  sql::Query all = live_depts(db.dialect());
  all.Unscoped();
  sql::RowSink collect = [&](const sql::Row& row) { parent_of.emplace(row.Int(0), row.IsNull(1) ? 0 : row.Int(1)); };
  if (auto read = db.Raw(all.SelectSql({"dept_id", "parent_id"}), collect, log); !read)
    return common::service::Failure(log, line, read.error().message);
  std::unordered_set<int64_t> seen;
  for (int64_t at = dept.ParentId; at != 0 && seen.insert(at).second;) {
    if (at == dept.DeptId) return std::unexpected(std::string(kDeptParentLoop));
    auto up = parent_of.find(at);
    if (up == parent_of.end()) break;
    at = up->second;
  }
  models::SysDept parent;
  if (!db.First(live_depts(db.dialect()).WhereKey(dept.ParentId), parent, log)) return own;
  if (!previous.empty() && parent.DeptPath.starts_with(previous)) return std::unexpected(std::string(kDeptParentLoop));
  return parent.DeptPath + own;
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

Result<> SysDept::Insert(const dto::SysDeptInsertReq& req) {
  using common::service::Failure;
  models::SysDept dept;
  req.Generate(dept);
  return common::service::InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
    if (auto made = dept.Insert(tx, *Log); !made) return Failure(*Log, "db error:", made.error().message);
    return dept_path(tx, dept, "", "db error:", *Log).and_then([&](const std::string& path) -> Result<> {
      auto written =
          tx.UpdateColumns(live_depts(tx.dialect()).WhereKey(dept.DeptId), {{"dept_path", sql::Value{path}}}, *Log);
      if (!written) return Failure(*Log, "db error:", written.error().message);
      return {};
    });
  });
}

Result<> SysDept::Update(const dto::SysDeptUpdateReq& req) {
  using common::service::Failure;
  std::string previous;
  auto lay_over = [&](sql::Executor& tx, models::SysDept& dept) -> Result<> {
    previous = dept.DeptPath;
    req.Generate(dept);
    return dept_path(tx, dept, previous, "UpdateSysDept error:", *Log).transform([&](std::string path) {
      dept.DeptPath = std::move(path);
    });
  };
  auto move_below = [&](sql::Executor& tx, models::SysDept& dept) -> Result<> {
    if (previous.empty() || previous == dept.DeptPath) return {};
    auto moved = MovePaths(tx, live_depts(tx.dialect()), "dept_path", previous, previous, dept.DeptPath, dept.DeptId,
                           true, *Log);
    if (!moved) return Failure(*Log, "UpdateSysDept error:", moved.error().message);
    return {};
  };
  return Change(req.DeptId, lay_over, move_below);
}

Result<std::vector<models::SysDept>> SysDept::read(const common::dto::Search& search, const platform::log::Logger& log,
                                                   std::string_view line) {
  std::vector<models::SysDept> list;
  sql::Query q = live_depts(Orm->dialect());
  q.Apply(common::dto::MakeCondition(search)).Order(q.Column(q.table(), q.key()));
  if (auto found = Orm->Find(q, list, *Log); !found) return common::service::Failure(log, line, found.error().message);
  return list;
}

Result<std::vector<DeptLabel>> SysDept::SetDeptTree(const dto::SysDeptGetPageReq& req) {
  return read(common::dto::Search(req), *Log, "db error:").transform(DeptLabelTree);
}

Result<std::vector<models::SysDept>> SysDept::SetDeptPage(const dto::SysDeptGetPageReq& req) {
  return read(common::dto::Search(req), *Log, "db error:").transform(DeptRecordTree);
}

Result<std::vector<DeptLabel>> SysDept::SetDeptLabel() {
  return read({}, Log->Plain(), "find dept list error, ").transform(DeptLabelTree);
}

Result<std::vector<int64_t>> SysDept::GetWithRoleId(int64_t role_id) {
  const sql::Dialect d = Orm->dialect();
  const std::string links(models::SysRoleDept::kTable), depts(models::SysDept::kTable);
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
