// The service base of the console areas and the generic list, get, create,
// update and remove steps that most areas use as they are.
//
// A service works on the request's console database handle and logger; its
// steps return an error text beside their result, after writing the area's
// log line ("db error:%s" and the like).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/dto/pagination.h"
#include "common/dto/search.h"
#include "common/models/models.h"
#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace common::service {

namespace rec = platform::record;
namespace sql = platform::sql;

template <class T = void>
using Result = std::expected<T, std::string>;

inline constexpr std::string_view kNotFound = "查看对象不存在或无权查看";
inline constexpr std::string_view kNoUpdate = "无权更新该数据";
inline constexpr std::string_view kNoDelete = "无权删除该数据";

struct Service {
  sql::Database* Orm = nullptr;
  const platform::log::Logger* Log = &platform::log::Default();
  Service() = default;
  Service(sql::Database& db, const platform::log::Logger& log) : Orm(&db), Log(&log) {}
};

// Copies every field of `from` into the field of `to` of the same name and
// type. The key of `to` is copied only with `with_key`; the creator and
// changer ids (the ControlBy part) only when they are not 0.
template <rec::Record From, rec::Record To>
void CopyFields(const From& from, To& to, bool with_key) {
  rec::for_each_field<From>([&](const auto& src) {
    using V = typename std::decay_t<decltype(src)>::value_type;
    using SrcOwner = typename std::decay_t<decltype(src)>::owner_type;
    const V& value = src.of(from);
    if constexpr (std::is_same_v<SrcOwner, common::models::ControlBy>) {
      if (rec::is_zero(value)) return;
    }
    rec::for_each_field<To>([&](const auto& dst) {
      using W = typename std::decay_t<decltype(dst)>::value_type;
      if constexpr (std::is_same_v<V, W>) {
        if (dst.name != src.name) return;
        if (dst.has(rec::kKey) && !with_key) return;
        dst.of(to) = value;
      }
    });
  });
}

// Writes the log line `line` followed by `text`, and gives `text` as the
// failure of a step.
inline std::unexpected<std::string> Failure(const platform::log::Logger& log, std::string_view line, std::string text) {
  log.Error(std::string(line) + text);
  return std::unexpected(std::move(text));
}

// Runs `body` in one transaction on `db`, every statement written to the SQL
// log: committed when `body` succeeds, rolled back when it fails, whose text
// is then the result. A body that must commit yet report an error (a save
// that counted no row) keeps that error aside and succeeds.
inline Result<> InTransaction(sql::Database& db, const platform::log::Logger& log,
                              const std::function<Result<>(sql::Executor&)>& body) {
  std::string failure;
  auto done = db.Transaction(
      [&](sql::Executor& tx) -> sql::Result<void> {
        auto r = body(tx);
        if (r) return {};
        failure = r.error();
        return std::unexpected(sql::Error{sql::Error::Kind::kStatement, failure});
      },
      log, true);
  if (done) return {};
  return std::unexpected(failure.empty() ? done.error().message : failure);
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
class Crud : public Service {
 public:
  using Service::Service;

  // The rows the search matches, a page of them, and the count of all.
  Result<> GetPage(const common::dto::Search& search, common::dto::Pagination& paging, std::vector<M>& list,
                   int64_t& count, const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Apply(common::dto::MakeCondition(search))
        .Apply(common::dto::Paginate(paging.GetPageSize(), paging.GetPageIndex()))
        .Scopes(extra);
    auto read = Orm->Find(q, list, *Log);
    auto counted = read ? Orm->Count(q, *Log) : sql::Result<int64_t>(std::unexpected(read.error()));
    if (!counted) {
      Log->Error("db error:" + counted.error().message + " \r");
      return std::unexpected(counted.error().message);
    }
    count = *counted;
    return {};
  }

  // The first row whose key is `id`.
  Result<> Get(int64_t id, M& out, const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Scopes(extra).WhereKey(id);
    auto read = Orm->First(q, out, *Log);
    if (read) return {};
    const std::string text = read.error().NotFound() ? std::string(kNotFound) : read.error().message;
    Log->Error("db error:" + text);
    return std::unexpected(text);
  }

  Result<> Insert(M& record) {
    if (auto made = record.Insert(*Orm, *Log); !made) {
      Log->Error("db error:" + made.error().message);
      return std::unexpected(made.error().message);
    }
    return {};
  }

  // Reads the row of `id` (a failed read leaves a new record), lays the
  // request over it and saves it: an id that no row has creates the row.
  Result<> Update(int64_t id, const std::function<void(M&)>& lay_over, const std::vector<sql::Scope>& extra = {}) {
    M record;
    sql::Query q = record.NewQuery(Orm->dialect());
    q.Scopes(extra).WhereKey(id);
    (void)Orm->First(q, record, *Log);
    lay_over(record);
    auto saved = Orm->Save(q, id, record, *Log);
    if (!saved) {
      Log->Error("db error:" + saved.error().message);
      return std::unexpected(saved.error().message);
    }
    if (*saved == 0) return std::unexpected(std::string(kNoUpdate));
    return {};
  }

  // Deletes the rows of `ids` (soft when M has a soft-delete mark). An empty
  // list is refused by the record layer ("WHERE conditions required").
  Result<> Remove(const std::vector<int64_t>& ids, const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Scopes(extra);
    if (!ids.empty()) q.WhereKey(ids);
    auto removed = Orm->Delete(q, *Log);
    if (!removed) {
      Log->Error("Delete error: " + removed.error().message);
      return std::unexpected(removed.error().message);
    }
    if (*removed == 0) return std::unexpected(std::string(kNoDelete));
    return {};
  }
};

}  // namespace common::service
