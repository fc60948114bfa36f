// Record operations over any executor: the database handle itself (one
// pooled connection per statement) or a transaction (its one connection).
//
// Every operation renders one statement from a Query and a record
// description: columns come from the description, values are bound. The
// optional logger handle is the caller's (it carries the request id), and
// the SQL log writes through it; without one, through the handle's own
// (HandleLog).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log/log.h"
#include "platform/sql/error.h"
#include "platform/sql/query.h"
#include "platform/sql/record_sql.h"
#include "platform/sql/row.h"

namespace platform::sql {

enum class Access { kRead, kWrite };

using RowSink = std::function<void(const Row&)>;

// What an operation is given when its caller names no logger: it then
// writes through the logger its handle was opened with. Only its identity
// counts; nothing is ever written through it.
const platform::log::Logger& HandleLog();

class Executor {
 public:
  virtual ~Executor() = default;
  virtual Dialect dialect() const = 0;
  // The logger the handle was opened with (the default output's unless it
  // was given one).
  virtual const platform::log::Logger& OwnLog() const;
  // `log`, or OwnLog when `log` is HandleLog.
  const platform::log::Logger& LogFor(const platform::log::Logger& log) const {
    return &log == &HandleLog() ? OwnLog() : log;
  }

  // Runs one statement on a connection chosen for `table` and `access`,
  // calling `on_row` (when given) for every row of the result. Returns the
  // number of rows the statement matched (writes) or read (reads).
  virtual Result<int64_t> Run(const Statement& st, Access access, std::string_view table, const RowSink* on_row,
                              const platform::log::Logger& log) = 0;
  // Runs an INSERT; returns the new auto-increment key (0 when not wanted).
  virtual Result<int64_t> RunInsert(const Statement& st, std::string_view table, bool want_key,
                                    const platform::log::Logger& log) = 0;

  // ------------------------------------------------------------ reads

  // Every matching row into `out` (replacing its contents).
  template <platform::record::Record R>
  Result<void> Find(const Query& q, std::vector<R>& out, const platform::log::Logger& log = HandleLog()) {
    out.clear();
    RowSink sink = [&out](const Row& row) {
      R r{};
      ReadRecord(row, r);
      out.push_back(std::move(r));
    };
    auto n = Run(q.SelectSql(ShapeOf<R>().columns), Access::kRead, q.table(), &sink, log);
    if (!n) return std::unexpected(n.error());
    return {};
  }

  // The matching row with the lowest key; Error::kNotFound when none matches.
  template <platform::record::Record R>
  Result<void> First(const Query& q, R& out, const platform::log::Logger& log = HandleLog()) {
    Query one = q;
    if (!one.key().empty()) one.Order(one.Column(one.table(), one.key()));
    one.Limit(1);
    bool found = false;
    RowSink sink = [&](const Row& row) {
      ReadRecord(row, out);
      found = true;
    };
    auto n = Run(one.SelectSql(ShapeOf<R>().columns), Access::kRead, q.table(), &sink, log);
    if (!n) return std::unexpected(n.error());
    if (!found) return std::unexpected(Error{Error::Kind::kNotFound, kRecordNotFound});
    return {};
  }

  // The number of matching rows, limit, offset and ordering left out.
  Result<int64_t> Count(const Query& q, const platform::log::Logger& log = HandleLog());

  // ------------------------------------------------------------ writes

  // What an insert of a record writes: every column but an auto-increment
  // key that is still 0 (then `want_key`), with empty create and update
  // times set to `now` (in the record too); `given_key` is an
  // auto-increment key the caller set.
  struct InsertRow {
    std::vector<std::string> columns;
    std::vector<Value> values;
    bool want_key = false;
    int64_t given_key = 0;
  };
  template <platform::record::Record R>
  static InsertRow InsertRowOf(R& record, Time now) {
    const Shape& shape = ShapeOf<R>();
    InsertRow row;
    row.columns.reserve(shape.columns.size());
    row.values.reserve(shape.columns.size());
    ForEachColumn(record, [&](const auto& f, auto& value) {
      using V = std::decay_t<decltype(value)>;
      const std::string col = platform::record::column_of(f);
      if (col == shape.key && shape.auto_increment && platform::record::is_zero(value)) {
        row.want_key = true;
        return;
      }
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (col == shape.key && shape.auto_increment) row.given_key = static_cast<int64_t>(value);
      }
      if constexpr (std::is_same_v<V, Time>) {
        if ((col == shape.created_at || col == shape.updated_at) && value.is_zero()) value = now;
      }
      row.columns.push_back(col);
      row.values.push_back(ToValue(value));
    });
    return row;
  }

  // Inserts `record` into `table` (InsertRowOf, at the current time). The
  // new key is written back into the record. A key given by the caller
  // moves the key sequence past it where the database does not do so
  // itself, so later inserts never draw a key already taken.
  template <platform::record::Record R>
  Result<void> Create(std::string_view table, R& record, const platform::log::Logger& log = HandleLog()) {
    const Shape& shape = ShapeOf<R>();
    InsertRow row = InsertRowOf(record, Time::now());
    Query q = From<R>(dialect(), std::string(table));
    auto key = RunInsert(q.InsertSql(row.columns, std::move(row.values), row.want_key), table, row.want_key, log);
    if (!key) return std::unexpected(key.error());
    if (row.given_key > 0) FollowGivenKey(table, shape.key, row.given_key, log);
    if (row.want_key) {
      ForEachColumn(record, [&](const auto& f, auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
          if (platform::record::column_of(f) == shape.key) value = static_cast<V>(*key);
        }
      });
    }
    return {};
  }

  // Sets the columns of `record` that do not hold their zero value (never
  // the key, the create time or the soft-delete mark) and the update time,
  // on the rows the query matches. Returns the number of matched rows.
  template <platform::record::Record R>
  Result<int64_t> Updates(const Query& q, const R& record, const platform::log::Logger& log = HandleLog()) {
    const Shape& shape = ShapeOf<R>();
    std::vector<std::pair<std::string, Value>> sets;
    ForEachColumn(record, [&](const auto& f, const auto& value) {
      std::string col = platform::record::column_of(f);
      if (col == shape.key || col == shape.created_at || col == shape.deleted_at || col == shape.updated_at) return;
      if (platform::record::is_zero(value)) return;
      sets.emplace_back(std::move(col), ToValue(value));
    });
    if (!shape.updated_at.empty()) sets.emplace_back(shape.updated_at, Value{Time::now()});
    return UpdateColumns(q, sets, log);
  }

  // Writes every column of `record` (but the key and the soft-delete mark)
  // on the row of its key that `q` matches (q names the table, the key
  // condition and any scopes); the create time is set when zero, the update
  // time always. When no row matched and no live row has the key at all, the
  // record is inserted under that key. Returns the rows written (0: a live
  // row has the key but `q`'s other conditions exclude it).
  template <platform::record::Record R>
  Result<int64_t> Save(const Query& q, int64_t key, R& record, const platform::log::Logger& log = HandleLog()) {
    const Shape& shape = ShapeOf<R>();
    const Time now = Time::now();
    std::vector<std::pair<std::string, Value>> sets;
    ForEachColumn(record, [&](const auto& f, auto& value) {
      using V = std::decay_t<decltype(value)>;
      std::string col = platform::record::column_of(f);
      if (col == shape.key || col == shape.deleted_at) return;
      if constexpr (std::is_same_v<V, Time>) {
        if (col == shape.updated_at || (col == shape.created_at && value.is_zero())) value = now;
      }
      sets.emplace_back(std::move(col), ToValue(value));
    });
    auto written = UpdateColumns(q, sets, log);
    if (!written || *written > 0) return written;
    Query live = From<R>(dialect(), q.table());
    auto held = Count(live.WhereKey(key), log);
    if (!held) return std::unexpected(held.error());
    if (*held > 0) return 0;
    ForEachColumn(record, [&](const auto& f, auto& value) {
      using V = std::decay_t<decltype(value)>;
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (platform::record::column_of(f) == shape.key) value = static_cast<V>(key);
      }
    });
    if (auto made = Create(q.table(), record, log); !made) return std::unexpected(made.error());
    return 1;
  }

  // After an insert under a key of the caller's own: on PostgreSQL, moves
  // the column's sequence up to `key` when it stands below (MySQL's
  // AUTO_INCREMENT follows by itself). A failure is logged, not returned:
  // the row is stored.
  void FollowGivenKey(std::string_view table, std::string_view key_column, int64_t key,
                      const platform::log::Logger& log);

  // Sets the given columns on the rows the query matches.
  Result<int64_t> UpdateColumns(const Query& q, const std::vector<std::pair<std::string, Value>>& sets,
                                const platform::log::Logger& log = HandleLog());

  // Deletes the matching rows: sets the soft-delete mark when the query's
  // model has one, removes them otherwise. Returns the number of rows hit.
  Result<int64_t> Delete(const Query& q, const platform::log::Logger& log = HandleLog());

  // A statement of the caller's own, run as a write.
  Result<int64_t> Exec(const Statement& st, const platform::log::Logger& log = HandleLog()) {
    return Run(st, Access::kWrite, {}, nullptr, log);
  }
  // A read statement of the caller's own.
  Result<int64_t> Raw(const Statement& st, const RowSink& on_row, const platform::log::Logger& log = HandleLog()) {
    return Run(st, Access::kRead, {}, &on_row, log);
  }
};

}  // namespace platform::sql
