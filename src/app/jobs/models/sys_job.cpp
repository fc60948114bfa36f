/*
 * Reads the jobs to schedule and maintains their stored entry_id; both resets share one helper and
 * differ only in the comparison they pass it.
 */
#include "app/jobs/models/sys_job.h"

namespace app::jobs::models {

namespace {

// A statement on the table alone: no soft-delete test, no update time.
sql::Result<void> set_entry_id_where(sql::Executor& db, std::string_view op, int64_t entry_id) {
  sql::Query q(db.dialect());
  q.SetTable(std::string(SysJob::kTable));
  q.Where(q.Quote("entry_id") + " " + std::string(op) + " ?", {entry_id});
  // The column is named explicitly because Updates writes non-zero fields only and would skip this
  // 0.
  auto n = db.UpdateColumns(q, {{"entry_id", sql::Value{int64_t{0}}}});
  if (!n) return std::unexpected(n.error());
  return {};
}

}  // namespace

sql::Result<void> SysJob::GetList(sql::Executor& db, std::vector<SysJob>& list) const {
  sql::Query q = NewQuery(db.dialect());
  q.Where(q.Quote("status") + " = ?", {int64_t{kJobStatusEnabled}});
  return db.Find(q, list);
}

sql::Result<void> SysJob::RemoveAllEntryID(sql::Executor& db) const { return set_entry_id_where(db, ">", 0); }

sql::Result<void> SysJob::Update(sql::Executor& db, int64_t job_id) const {
  sql::Query q = NewQuery(db.dialect());
  q.WhereKey(job_id);
  auto n = db.Updates(q, *this);
  // The row count is dropped, so a job_id that matches no live row still succeeds.
  if (!n) return std::unexpected(n.error());
  return {};
}

sql::Result<void> ClearEntryId(sql::Executor& db, int64_t entry_id) { return set_entry_id_where(db, "=", entry_id); }

}  // namespace app::jobs::models
