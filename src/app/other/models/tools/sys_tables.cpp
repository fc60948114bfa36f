/*
 * Stores the generator's imported tables together with their columns, which live in sys_columns
 * and point back through table_id. The reads turn the fields set on this record into conditions;
 * Get and GetTree then fetch the columns with one further query per table. Each write does its
 * work through the executor of a single transaction, so an error returned from its lambda undoes
 * the table and column changes together.
 */
#include "app/other/models/tools/sys_tables.h"

#include <map>

#include "app/other/models/tools/names.h"
#include "common/dto/pagination.h"
#include "platform/sql/record_sql.h"

namespace app::other::models::tools {

namespace sql = platform::sql;

// An empty text or a zero id means "not set" and adds no condition. With TBName "sys_user" and
// TableId 0 the query filters by name alone; with nothing set it is not narrowed at all.
sql::Query SysTables::matching(sql::Dialect dialect) const {
  sql::Query q = sql::From<SysTables>(dialect, std::string(kTable));
  if (!TBName.empty()) q.Where(q.Column(std::string(kTable), "table_name") + " = ?", {TBName});
  if (TableId != 0) q.WhereKey(TableId);
  if (!TableComment.empty()) q.Where(q.Column(std::string(kTable), "table_comment") + " = ?", {TableComment});
  return q;
}

sql::Result<common::service::Page<SysTables>> SysTables::GetPage(sql::Executor& db, int64_t page_size,
                                                                 int64_t page_index,
                                                                 const platform::log::Logger& log) const {
  sql::Query q = matching(db.dialect());
  q.Apply(common::dto::Paginate(page_size, page_index));
  common::service::Page<SysTables> page;
  if (auto read = db.Find(q, page.list, log); !read) return std::unexpected(read.error());
  auto count = db.Count(q, log);
  if (!count) return std::unexpected(count.error());
  page.count = *count;
  return page;
}

sql::Result<void> SysTables::Get(sql::Executor& db, bool exclude, const platform::log::Logger& log) {
  // Both reads fill a separate record, so a failure of either leaves this one, and the conditions
  // it carries, as they were.
  SysTables found;
  if (auto read = db.First(matching(db.dialect()), found, log); !read) return std::unexpected(read.error());
  // The id comes from the row just read, because this record's own TableId is 0 when the lookup
  // went by name or comment.
  auto columns = SysColumns::GetList(db, found.TableId, exclude, log);
  if (!columns) return std::unexpected(columns.error());
  found.Columns = std::move(*columns);
  *this = std::move(found);
  return {};
}

sql::Result<std::vector<SysTables>> SysTables::GetTree(sql::Executor& db, const platform::log::Logger& log) const {
  std::vector<SysTables> tables;
  if (auto read = db.Find(matching(db.dialect()), tables, log); !read) return std::unexpected(read.error());
  // This costs one query per table on top of the first, so 20 tables take 21 reads.
  for (SysTables& t : tables) {
    auto columns = SysColumns::GetList(db, t.TableId, false, log);
    if (!columns) return std::unexpected(columns.error());
    t.Columns = std::move(*columns);
  }
  return tables;
}

sql::Result<void> SysTables::Create(sql::Database& db, const platform::log::Logger& log) {
  CreateBy = 0;
  return db.Transaction(
      [&](sql::Executor& tx) -> sql::Result<void> {
        if (auto made = tx.Create(std::string(kTable), *this, log); !made) return made;
        if (!Columns) return {};
        for (SysColumns& c : *Columns) {
          // The insert of the table row has to come first, since it puts the generated id into
          // TableId. Whatever table id the column carried before is replaced.
          c.TableId = TableId;
          if (auto made = c.Create(tx, log); !made) return made;
        }
        return {};
      },
      log);
}

sql::Result<void> SysTables::Update(sql::Database& db, const platform::log::Logger& log) {
  UpdateBy = 0;
  return db.Transaction(
      [&](sql::Executor& tx) -> sql::Result<void> {
        sql::Query q = sql::From<SysTables>(tx.dialect(), std::string(kTable));
        q.WhereKey(TableId);
        if (auto written = tx.Updates(q, *this, log); !written) return std::unexpected(written.error());
        // Without a column list only the table row is written. Stored columns that a given list
        // leaves out are not touched either, as nothing here deletes them.
        if (!Columns) return {};

        // The referenced names are gathered first so that one query resolves them all; when there
        // are none, that query is skipped.
        std::vector<std::string> fk_names;
        for (const SysColumns& c : *Columns)
          if (!c.FkTableName.empty()) fk_names.push_back(c.FkTableName);
        std::map<std::string, SysTables> imported;
        if (!fk_names.empty()) {
          sql::Query named = sql::From<SysTables>(tx.dialect(), std::string(kTable));
          named.Where(named.Column(std::string(kTable), "table_name") + " IN (?)", {fk_names});
          std::vector<SysTables> rows;
          if (auto read = tx.Find(named, rows, log); !read) return read;
          // The key is copied out of t before the assignment moves its content away. If two rows
          // share a name, the later one wins.
          for (SysTables& t : rows) imported[t.TBName] = std::move(t);
        }

        for (SysColumns& c : *Columns) {
          if (!c.FkTableName.empty()) {
            if (auto it = imported.find(c.FkTableName); it != imported.end()) {
              // For a reference to an imported "sys_dept", the class name is the one stored with
              // that table, which may differ from the derived form, and the package name becomes
              // "sys-dept".
              c.FkTableNameClass = it->second.ClassName;
              c.FkTableNamePackage = DashForm(it->second.TBName);
            } else {
              // A table that is not imported has no stored class name, so it is derived from the
              // table name ("sys_dept" gives "SysDept"). The package name stays as it came in.
              c.FkTableNameClass = ClassForm(c.FkTableName);
            }
          }
          if (auto written = c.Update(tx, log); !written) return written;
        }
        return {};
      },
      log);
}

sql::Result<void> SysTables::BatchDelete(sql::Database& db, const std::vector<int64_t>& ids,
                                         const platform::log::Logger& log) {
  return db.Transaction(
      [&](sql::Executor& tx) -> sql::Result<void> {
        sql::Query tables = sql::From<SysTables>(tx.dialect(), std::string(kTable));
        // SysTables has a field flagged as its deletion time, so Unscoped is needed for the rows
        // to be removed instead of marked. SysColumns carries no such flag, and its query below
        // does without.
        tables.Unscoped().WhereKey(ids);
        if (auto removed = tx.Delete(tables, log); !removed) return std::unexpected(removed.error());
        sql::Query columns = sql::From<SysColumns>(tx.dialect(), std::string(SysColumns::kTable));
        // The ids are table ids, so columns are found by their owner: ids 3 and 5 remove each
        // column whose table_id is 3 or 5.
        columns.Where(columns.Column(std::string(SysColumns::kTable), "table_id") + " IN (?)", {ids});
        if (auto removed = tx.Delete(columns, log); !removed) return std::unexpected(removed.error());
        return {};
      },
      log);
}

}  // namespace app::other::models::tools
