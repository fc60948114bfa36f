/*
 * Keeps access rules as rows of one SQL table: ptype "p", with subject, object and action in v0,
 * v1 and v2. Open creates the table if needed before it hands out a store. Loading and removal
 * both filter on ptype, so rows of another kind are neither read nor deleted. Database errors are
 * passed on as their message text.
 */
#include "platform/policy/sql_store.h"

#include <tuple>

#include "platform/json/record.h"
#include "platform/sql/record_sql.h"

namespace platform::policy {

namespace sql = platform::sql;
namespace rec = platform::record;

namespace {

constexpr std::string_view kTable = "sys_casbin_rule";

// Only Ptype and V0 to V2 carry a rule; the later values stay empty on insert and are dropped on
// load. A new column needs a member, an entry in kFields and a place in CreateTableSql.
struct CasbinRule {
  uint64_t Id = 0;
  std::string Ptype, V0, V1, V2, V3, V4, V5, V6, V7;
  static constexpr auto kFields = std::tuple{
      rec::field(&CasbinRule::Id, "Id", {.column = "id", .flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&CasbinRule::Ptype, "Ptype", {.column = "ptype"}),
      rec::field(&CasbinRule::V0, "V0", {.column = "v0"}),
      rec::field(&CasbinRule::V1, "V1", {.column = "v1"}),
      rec::field(&CasbinRule::V2, "V2", {.column = "v2"}),
      rec::field(&CasbinRule::V3, "V3", {.column = "v3"}),
      rec::field(&CasbinRule::V4, "V4", {.column = "v4"}),
      rec::field(&CasbinRule::V5, "V5", {.column = "v5"}),
      rec::field(&CasbinRule::V6, "V6", {.column = "v6"}),
      rec::field(&CasbinRule::V7, "V7", {.column = "v7"}),
  };
};

sql::Query rules_query(sql::Dialect d) { return sql::From<CasbinRule>(d, std::string(kTable)); }

}  // namespace

std::string SqlStore::CreateTableSql(sql::Dialect d) {
  auto text = [](int n) { return "VARCHAR(" + std::to_string(n) + ")"; };
  std::string cols;
  // v0 to v5 get VARCHAR(100), v6 and v7 VARCHAR(25). Each piece starts with a comma because the
  // list follows ptype.
  for (int i = 0; i <= 7; ++i) cols += ", " + sql::Quote(d, "v" + std::to_string(i)) + " " + text(i < 6 ? 100 : 25);
  const std::string ptype = sql::Quote(d, "ptype") + " " + text(100);
  switch (d) {
    case sql::Dialect::kMysql:
      return "CREATE TABLE IF NOT EXISTS `sys_casbin_rule` (`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, " + ptype +
             cols + ", PRIMARY KEY (`id`))";
    case sql::Dialect::kPostgres:
      return "CREATE TABLE IF NOT EXISTS \"sys_casbin_rule\" (\"id\" BIGSERIAL PRIMARY KEY, " + ptype + cols + ")";
    // SQL Server gets an OBJECT_ID test in place of IF NOT EXISTS; N'U' limits it to user tables.
    case sql::Dialect::kSqlServer:
      return "IF OBJECT_ID(N'sys_casbin_rule', N'U') IS NULL CREATE TABLE [sys_casbin_rule] ([id] BIGINT "
             "IDENTITY(1,1) PRIMARY KEY, " +
             ptype + cols + ")";
  }
  return {};
}

Result<std::shared_ptr<SqlStore>> SqlStore::Open(std::shared_ptr<sql::Database> db) {
  auto made = db->Exec({CreateTableSql(db->dialect())});
  // This one message is let through and the store still opens. The comparison is on the exact
  // text, so rewording it in the database layer would make Open fail here.
  if (!made && made.error().message != "invalid DDL") return std::unexpected(made.error().message);
  return std::shared_ptr<SqlStore>(new SqlStore(std::move(db)));
}

Result<std::vector<Rule>> SqlStore::LoadAll() {
  std::vector<CasbinRule> rows;
  auto q = rules_query(db_->dialect());
  // Ordering by id keeps the load order stable, and with it which of several matching rules a
  // check reports.
  q.Where(q.Quote("ptype") + " = ?", {"p"}).Order(q.Quote("id"));
  if (auto r = db_->Find(q, rows); !r) return std::unexpected(r.error().message);
  std::vector<Rule> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back({std::move(row.V0), std::move(row.V1), std::move(row.V2)});
  return out;
}

Result<void> SqlStore::AddAll(const std::vector<Rule>& rules) {
  // One transaction covers all the inserts, as the Store contract asks for all rules or none. The
  // first failed insert ends the loop and its error becomes the result.
  auto done = db_->Transaction([&](sql::Executor& tx) -> sql::Result<void> {
    for (const auto& r : rules) {
      CasbinRule row{.Ptype = "p", .V0 = r.sub, .V1 = r.obj, .V2 = r.act};
      if (auto c = tx.Create(kTable, row); !c) return c;
    }
    return {};
  });
  if (!done) return std::unexpected(done.error().message);
  return {};
}

Result<void> SqlStore::RemoveBySubject(const std::string& sub) {
  // Engine refuses an empty key too; this covers callers that use the store directly.
  if (sub.empty()) return std::unexpected("a policy removal needs a role key");
  auto q = rules_query(db_->dialect());
  q.Where(q.Quote("ptype") + " = ?", {"p"}).Where(q.Quote("v0") + " = ?", {sub});
  if (auto r = db_->Delete(q); !r) return std::unexpected(r.error().message);
  return {};
}

}  // namespace platform::policy
