// The service base of the console areas and the generic list, get, create,
// update and remove steps that most areas use as they are.
//
// A service works on the request's console database handle and logger; its
// steps return their result (the rows, the record) or its failure, after
// writing the area's log line ("db error:%s" and the like, see LogLines).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/dto/pagination.h"
#include "common/dto/search.h"
#include "common/models/models.h"
#include "common/service/error.h"
#include "common/service/unique_guard.h"
#include "platform/json/record.h"
#include "platform/locker/locker.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"
#include "platform/sql/key_batches.h"

namespace common::service {

namespace rec = platform::record;
namespace sql = platform::sql;

inline constexpr std::string_view kNotFound = "查看对象不存在或无权查看";
inline constexpr std::string_view kNoUpdate = "无权更新该数据";
inline constexpr std::string_view kNoDelete = "无权删除该数据";

// `format` with its first "%s" replaced by `text` (appended when it has none).
std::string Formatted(std::string_view format, std::string_view text);

// The lines an area's service steps log on failure, each with "%s" for the
// error's text.
struct LogLines {
  std::string_view page = "db error:%s \r";
  std::string_view all = "db error:%s";
  std::string_view get_missing = "db error:%s";  // the not-found text in place of %s
  std::string_view get = "db error:%s";
  std::string_view insert = "db error:%s";
  std::string_view update = "db error:%s";
  std::string_view remove = "Delete error: %s";
};

// What a service made without a logger writes through: the default output.
inline const platform::log::Logger& UnsetLog() {
  static const platform::log::Logger log;
  return log;
}

struct Service {
  sql::Database* Orm = nullptr;
  const platform::log::Logger* Log = &UnsetLog();
  LogLines Lines{};
  // The guard of the values that one live row at most may hold: the
  // registry's, handed to each request by the chain. Without one, the
  // creates of a value take turns with none.
  std::shared_ptr<UniqueGuard> Uniques;
  Service() = default;
  Service(sql::Database& db, const platform::log::Logger& log, const LogLines& lines = {})
      : Orm(&db), Log(&log), Lines(lines) {}

  // The turn of (table, value) among the creates and renames of the value
  // (with a `locker`, those of the other server processes too), held until
  // it is dropped.
  std::optional<UniqueGuard::Held> TurnOf(std::string_view table, std::string_view value,
                                          const std::shared_ptr<platform::locker::Locker>& locker = nullptr) const {
    if (!Uniques) return std::nullopt;
    return Uniques->HoldShared(table, value, locker, Log->Plain());
  }

  // Logs `error` in the step's line and returns it as the step's fault.
  std::unexpected<Error> Fail(std::string_view line, std::string error) const {
    return Fail(line, Error(std::move(error)));
  }
  // The same for an error of a step it ran, whose kind it keeps.
  std::unexpected<Error> Fail(std::string_view line, Error error) const {
    Log->Error(Formatted(line, error.text));
    return std::unexpected(std::move(error));
  }
};

// How a request is laid over its stored record, which every request that
// creates or changes records through the shell states as its `kFill`: by a
// `void Generate(M&) const` of its own, or by CopyFields.
enum class Fill { kOwnGenerate, kFieldsByName };

// A request that states how it fills a record M, and has the Generate it
// names: a request without kFill, or whose Generate is missing or misspelt,
// does not fill a record.
template <class Req, class M>
concept FillsRecord = (Req::kFill == Fill::kFieldsByName) ||
                      (Req::kFill == Fill::kOwnGenerate &&
                       requires(const Req& req, M& record) { req.Generate(record); });

// What a request's copy into its stored record carries beside the fields of
// the same name and type.
struct Copy {
  // The request's key (its field flagged kKey, or named as the record's
  // key) into the record's key.
  bool key = true;
  // The creator and changer ids (the ControlBy part), each when not 0.
  bool changer = true;
};

namespace detail {
template <rec::Record R>
std::string_view key_name() {
  std::string_view name;
  rec::for_each_field<R>([&](const auto& f) {
    if (f.has(rec::kKey) && name.empty()) name = f.name;
  });
  return name;
}
}  // namespace detail

// Copies every field of `from` into the field of `to` of the same name and
// type, and the key and changer ids as `copy` says. Fields of the request
// that the record lacks are left behind.
template <rec::Record From, rec::Record To>
void CopyFields(const From& from, To& to, Copy copy) {
  const std::string_view to_key = detail::key_name<To>();
  rec::for_each_field<From>([&](const auto& src) {
    using V = typename std::decay_t<decltype(src)>::value_type;
    using SrcOwner = typename std::decay_t<decltype(src)>::owner_type;
    const V& value = src.of(from);
    if constexpr (std::is_same_v<SrcOwner, common::models::ControlBy>) {
      if (!copy.changer || rec::is_zero(value)) return;
    }
    const bool is_key = src.has(rec::kKey) || src.name == to_key;
    if (is_key && !copy.key) return;
    rec::for_each_field<To>([&](const auto& dst) {
      using W = typename std::decay_t<decltype(dst)>::value_type;
      if constexpr (std::is_same_v<V, W>) {
        if (is_key ? !dst.has(rec::kKey) : (dst.name != src.name || dst.has(rec::kKey))) return;
        dst.of(to) = value;
      }
    });
  });
}
template <rec::Record From, rec::Record To>
void CopyFields(const From& from, To& to, bool with_key) {
  CopyFields(from, to, Copy{.key = with_key});
}

// A column whose value one live row at most may hold, and the error when a
// new record's value is held already ("%s": the value).
struct UniqueColumn {
  std::string_view column;
  std::string_view taken;
};

// The text of the column `column` of `record` (empty when it has none).
template <rec::Record R>
std::string ColumnText(R& record, std::string_view column) {
  std::string text;
  sql::ForEachColumn(record, [&](const auto& f, const auto& value) {
    using V = std::decay_t<decltype(value)>;
    if (rec::column_of(f) != column) return;
    if constexpr (std::is_same_v<V, std::string>)
      text = value;
    else if constexpr (std::is_integral_v<V>)
      text = std::to_string(value);
  });
  return text;
}

// Writes the log line `line` followed by `text`, and gives `text` as the
// failure of a step.
inline std::unexpected<Error> Failure(const platform::log::Logger& log, std::string_view line, Error error) {
  log.Error(std::string(line) + error.text);
  return std::unexpected(std::move(error));
}

// Runs `body` in one transaction on `db`, every statement written to the SQL
// log: committed when `body` succeeds, rolled back when it fails, whose text
// is then the result. A body that must commit yet report an error (a save
// that counted no row) keeps that error aside and succeeds.
inline Result<> InTransaction(sql::Database& db, const platform::log::Logger& log,
                              const std::function<Result<>(sql::Executor&)>& body) {
  std::optional<Error> failure;
  auto done = db.Transaction(
      [&](sql::Executor& tx) -> sql::Result<void> {
        auto r = body(tx);
        if (r) return {};
        failure = r.error();
        return std::unexpected(sql::Error{sql::Error::Kind::kStatement, failure->text});
      },
      log, true);
  if (done) return {};
  if (failure && !failure->text.empty()) return std::unexpected(std::move(*failure));
  return Fault(done.error().message);
}

// A new record holding only the given members of `from`; every other field
// keeps its zero value.
template <class R, class... Members>
R KeepOnly(const R& from, Members... members) {
  R to{};
  ((to.*members = from.*members), ...);
  return to;
}

// The steps over stored records of kind M (a common::models::Stored record).
// `extra` scopes (a data scope, an order) are applied after the area's own.
template <class M>
class Records : public Service {
 public:
  using Service::Service;

  // The rows the search matches, a page of them, and the count of all.
  Result<Page<M>> GetPage(const common::dto::Search& search, common::dto::Pagination& paging,
                          const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Apply(common::dto::MakeCondition(search))
        .Apply(common::dto::Paginate(paging.GetPageSize(), paging.GetPageIndex()))
        .Scopes(extra);
    Page<M> page;
    auto read = Orm->Find(q, page.list, *Log);
    auto counted = read ? Orm->Count(q, *Log) : sql::Result<int64_t>(std::unexpected(read.error()));
    if (!counted) return Fail(Lines.page, counted.error().message);
    page.count = *counted;
    return page;
  }

  // The page of GetPage, each row handed to `row` as it is read instead of
  // being kept, the count of all handed to `counted` first.
  template <class Counted, class Row>
  Result<> ReadPage(const common::dto::Search& search, common::dto::Pagination& paging, Counted&& counted, Row&& row,
                    const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Apply(common::dto::MakeCondition(search))
        .Apply(common::dto::Paginate(paging.GetPageSize(), paging.GetPageIndex()))
        .Scopes(extra);
    auto count = Orm->Count(q, *Log);
    if (!count) return Fail(Lines.page, count.error().message);
    counted(*count);
    const sql::RowSink sink = [&row](const sql::Row& read) {
      M record{};
      sql::ReadRecord(read, record);
      row(record);
    };
    auto read = Orm->Run(q.SelectSql(sql::ShapeOf<M>().columns), sql::Access::kRead, q.table(), &sink, *Log);
    if (!read) return Fail(Lines.page, read.error().message);
    return {};
  }

  // Every row the search matches, without paging or count, as records of
  // kind R (M itself, or an answer record of some of M's columns).
  template <rec::Record R = M>
  Result<std::vector<R>> GetAll(const common::dto::Search& search, const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Apply(common::dto::MakeCondition(search)).Scopes(extra);
    std::vector<R> list;
    if (auto read = Orm->Find(q, list, *Log); !read) return Fail(Lines.all, read.error().message);
    return list;
  }

  // The first row whose key is `id`.
  Result<M> Get(int64_t id, const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Scopes(extra).WhereKey(id);
    M out;
    auto read = Orm->First(q, out, *Log);
    if (read) return out;
    if (read.error().NotFound()) {
      Log->Error(Formatted(Lines.get_missing, kNotFound));
      return Refused(std::string(kNotFound));
    }
    return Fail(Lines.get, read.error().message);
  }

  // Stores `record`, which then holds its new key.
  Result<> Insert(M& record) {
    if (auto made = record.Insert(*Orm, *Log); !made) return Fail(Lines.insert, made.error().message);
    return {};
  }

  // Creates `record` unless a live row holds its value of `unique.column`
  // (the error made from `unique.taken`, not logged). The count and the
  // create take turns with every other create of that value in the process;
  // a failed count counts nothing.
  Result<> InsertUnique(M& record, const UniqueColumn& unique) {
    const std::string value = ColumnText(record, unique.column);
    const auto held = TurnOf(record.TableName(), value);
    sql::Query q = record.NewQuery(Orm->dialect());
    q.Where(q.Column(q.table(), unique.column) + " = ?", {value});
    if (Orm->Count(q, *Log).value_or(0) > 0) return Refused(Formatted(unique.taken, value));
    return Insert(record);
  }

  // Reads the row of `id` (a failed read leaves a new record), lays the
  // request over it and saves it under the key the record then holds: a
  // key that no row has creates the row under that key, key 0 creates it
  // under a new one.
  Result<> Update(int64_t id, const std::function<void(M&)>& lay_over, const std::vector<sql::Scope>& extra = {}) {
    M record;
    sql::Query read = record.NewQuery(Orm->dialect());
    read.Scopes(extra).WhereKey(id);
    (void)Orm->First(read, record, *Log);
    lay_over(record);
    return save(record, extra);
  }

  // As Update, for rows that exist: when no row has `id` (or the read
  // fails) nothing is written and the answer is "无权更新该数据".
  Result<> UpdateExisting(int64_t id, const std::function<void(M&)>& lay_over,
                          const std::vector<sql::Scope>& extra = {}) {
    M record;
    sql::Query read = record.NewQuery(Orm->dialect());
    read.Scopes(extra).WhereKey(id);
    if (!Orm->First(read, record, *Log)) return Refused(std::string(kNoUpdate));
    lay_over(record);
    return save(record, extra);
  }

  // A step of Change on its transaction and the record.
  using ChangeStep = std::function<Result<>(sql::Executor&, M&)>;

  // Changes the row of `key` in one transaction: reads it (a new record when
  // there is none), `lay_over` lays the request over it (and may refuse),
  // every column is saved under `key`, then `after` runs once a row was
  // saved. A save that counted no row is "无权更新该数据", and what ran
  // before it is committed all the same; so is `saved_or_not`, which runs
  // after every save that did not fail, whether it counted a row or not.
  Result<> Change(int64_t key, const ChangeStep& lay_over, const ChangeStep& after = {},
                  const ChangeStep& saved_or_not = {}) {
    Result<> outcome;
    auto done = InTransaction(*Orm, *Log, [&](sql::Executor& tx) -> Result<> {
      sql::Query by_key = M{}.NewQuery(tx.dialect()).WhereKey(key);
      M record;
      if (!tx.First(by_key, record, *Log)) record = M{};
      if (auto laid = lay_over(tx, record); !laid) return laid;
      auto saved = tx.Save(by_key, key, record, *Log);
      if (!saved) return Fail(Lines.update, saved.error().message);
      if (saved_or_not) {
        if (auto done = saved_or_not(tx, record); !done) return done;
      }
      if (*saved == 0) {
        outcome = Refused(std::string(kNoUpdate));
        return {};
      }
      return after ? after(tx, record) : Result<>{};
    });
    if (!done) return done;
    return outcome;
  }

  // Deletes the rows of `ids` (soft when M has a soft-delete mark), a long
  // list in batches. An empty list is refused by the record layer ("WHERE
  // conditions required").
  Result<> Remove(const std::vector<int64_t>& ids, const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Scopes(extra);
    auto removed = ids.empty() ? Orm->Delete(q, *Log) : sql::DeleteKeys(*Orm, q, ids, *Log);
    if (!removed) return Fail(Lines.remove, removed.error().message);
    if (*removed == 0) return Refused(std::string(kNoDelete));
    return {};
  }

 private:
  // Writes every column of `record` under the key it holds now.
  Result<> save(M& record, const std::vector<sql::Scope>& extra) {
    const int64_t key = record.GetId();
    sql::Query q = record.NewQuery(Orm->dialect());
    q.Scopes(extra).WhereKey(key);
    auto saved = Orm->Save(q, key, record, *Log);
    if (!saved) return Fail(Lines.update, saved.error().message);
    if (*saved == 0) return Refused(std::string(kNoUpdate));
    return {};
  }
};

}  // namespace common::service
