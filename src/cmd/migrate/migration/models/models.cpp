/*
 * Builds the queries and writes that the migration versions share, on whatever executor they are
 * given, so that inside a transaction they are part of it. Errors are returned, not logged. The
 * menu and user helpers work on tables made by the seed scripts, which must have run first.
 */
#include "cmd/migrate/migration/models/models.h"

#include <iostream>

#include "platform/sql/record_sql.h"
#include "platform/sql/schema.h"

namespace cmd::migrate::migration::models {

sql::Query MigrationOf(sql::Dialect dialect, const std::string& version) {
  auto q = sql::From<Migration>(dialect, std::string(Migration::kTable));
  // The version is bound as a parameter; only the column name enters the SQL text, quoted for the
  // dialect.
  q.Where(q.Quote("version") + " = ?", {version});
  return q;
}

sql::Result<void> RecordVersion(sql::Executor& db, const std::string& version) {
  Migration row{version, {}};
  return db.Create(std::string(Migration::kTable), row);
}

sql::Result<void> MigrateBanUser(sql::Executor& db, std::string_view table_options) {
  return sql::AutoMigrate<SysBanUser>(db, std::string(SysBanUser::kTable), table_options);
}

sql::Query MenuQuery(sql::Dialect dialect) {
  auto q = sql::From<SysMenu>(dialect, std::string(SysMenu::kTable));
  // SysMenu has no field for deleted_at, so the soft-delete column has to be named here.
  q.SetSoftDelete("deleted_at");
  return q;
}

sql::Result<void> RebuildMenuPaths(sql::Executor& db) {
  const sql::Dialect d = db.dialect();
  std::vector<SysMenu> menus;
  {
    auto all = MenuQuery(d);
    // Menu 2 under parent 0 comes first and gets "/0/2"; menu 3 under parent 2 then reads that and
    // gets "/0/2/3". A parent precedes its children when its own parent_id is smaller than its
    // menu_id.
    all.Order(all.Quote("parent_id")).Order(all.Quote("menu_id"));
    if (auto read = db.Find(all, menus); !read) return read;
  }
  for (auto& menu : menus) {
    std::string paths;
    if (menu.ParentId == 0) {
      paths = "/0/" + std::to_string(menu.MenuId);
    } else {
      // Read now, not from the list: a parent rewritten earlier in this
      // pass gives its new paths.
      SysMenu parent;
      auto found = db.First(MenuQuery(d).WhereKey(menu.ParentId), parent);
      // A missing parent skips just this menu, while any other read error ends the rebuild.
      if (!found && found.error().NotFound()) continue;
      if (!found) return found;
      paths = parent.Paths + "/" + std::to_string(menu.MenuId);
    }
    // Only the paths column is named in the update, since SysMenu holds just part of the table's
    // columns.
    auto row = MenuQuery(d).WhereKey(menu.MenuId);
    if (auto written = db.UpdateColumns(row, {{"paths", sql::Value{paths}}}); !written)
      return std::unexpected(written.error());
  }
  return {};
}

sql::Result<void> WriteAdmin(sql::Executor& db, const std::string& password_hash) {
  auto named = sql::From<AdminUser>(db.dialect(), std::string(AdminUser::kTable));
  named.Where(named.Quote("username") + " = ?", {std::string(kAdminName)});
  auto live = db.Count(named);
  if (!live) return std::unexpected(live.error());
  if (*live > 0) {
    std::cout << "sys_user already holds a user named admin: it is left as it is" << std::endl;
    // Success, not an error, so the calling version can still be recorded.
    return {};
  }
  AdminUser admin;
  admin.Username = admin.NickName = std::string(kAdminName);
  admin.Password = password_hash;
  // These ids point at seed rows, so the seed scripts must run before this.
  admin.RoleId = admin.DeptId = admin.PostId = 1;
  admin.Status = "2";
  admin.CreateBy = admin.UpdateBy = 1;
  return db.Create(std::string(AdminUser::kTable), admin);
}

// The banned-user table is not listed, because MigrateBanUser creates it; a caller that wants it
// checks it separately.
const std::vector<std::string>& SeedTables() {
  static const std::vector<std::string> tables = {
      "operate_logs",  "sys_casbin_rule", "sys_post",      "sys_menu",    "sys_menu_api_rule",
      "sys_api",       "sys_login_log",   "sys_opera_log", "sys_role",    "sys_role_menu",
      "sys_role_dept", "sys_dept",        "sys_config",    "sys_user",    "sys_dict_type",
      "sys_dict_data", "sys_job",         "sys_tables",    "sys_columns",
  };
  return tables;
}

sql::Result<std::vector<std::string>> ExistingSeedTables(sql::Executor& db) {
  std::vector<std::string> found;
  for (const auto& table : SeedTables()) {
    auto columns = sql::ExistingColumns(db, table);
    if (!columns) return std::unexpected(columns.error());
    // An empty column list is taken to mean that the table does not exist.
    if (!columns->empty()) found.push_back(table);
  }
  return found;
}

}  // namespace cmd::migrate::migration::models
