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

// The log lines of the generic steps, "%s" standing for the error's text.
// Areas whose lines differ give their own.
struct LogLines {
  std::string_view page = "db error:%s \r";
  std::string_view get_missing = "db error:%s";  // no row has the key
  std::string_view get_failed = "db error:%s";
  std::string_view insert = "db error:%s";
  std::string_view update = "db error:%s";
  std::string_view remove = "Delete error: %s";
};

// `line` with its "%s" replaced by `error`.
inline std::string LogLine(std::string_view line, std::string_view error) {
  std::string out(line);
  if (const size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, error);
  return out;
}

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

// The steps over stored records of kind M (a common::models::Stored record).
// `extra` scopes (a data scope, an order) are applied after the area's own.
template <class M>
class Crud : public Service {
 public:
  using Service::Service;
  Crud(sql::Database& db, const platform::log::Logger& log, LogLines lines) : Service(db, log), Lines(lines) {}

  LogLines Lines;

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
      Log->Error(LogLine(Lines.page, counted.error().message));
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
    const bool missing = read.error().NotFound();
    const std::string text = missing ? std::string(kNotFound) : read.error().message;
    Log->Error(LogLine(missing ? Lines.get_missing : Lines.get_failed, text));
    return std::unexpected(text);
  }

  Result<> Insert(M& record) {
    if (auto made = record.Insert(*Orm, *Log); !made) {
      Log->Error(LogLine(Lines.insert, made.error().message));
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
    return save(q, id, record);
  }

  // As Update, for rows that exist: when no row has `id` (or the read
  // fails) nothing is written and the answer is "无权更新该数据".
  Result<> UpdateExisting(int64_t id, const std::function<void(M&)>& lay_over,
                          const std::vector<sql::Scope>& extra = {}) {
    M record;
    sql::Query q = record.NewQuery(Orm->dialect());
    q.Scopes(extra).WhereKey(id);
    if (!Orm->First(q, record, *Log)) return std::unexpected(std::string(kNoUpdate));
    lay_over(record);
    return save(q, id, record);
  }

  // Deletes the rows of `ids` (soft when M has a soft-delete mark). An empty
  // list is refused by the record layer ("WHERE conditions required").
  Result<> Remove(const std::vector<int64_t>& ids, const std::vector<sql::Scope>& extra = {}) {
    sql::Query q = M{}.NewQuery(Orm->dialect());
    q.Scopes(extra);
    if (!ids.empty()) q.WhereKey(ids);
    auto removed = Orm->Delete(q, *Log);
    if (!removed) {
      Log->Error(LogLine(Lines.remove, removed.error().message));
      return std::unexpected(removed.error().message);
    }
    if (*removed == 0) return std::unexpected(std::string(kNoDelete));
    return {};
  }

 private:
  // Writes every column of `record` on its row.
  Result<> save(const sql::Query& q, int64_t id, M& record) {
    auto saved = Orm->Save(q, id, record, *Log);
    if (!saved) {
      Log->Error(LogLine(Lines.update, saved.error().message));
      return std::unexpected(saved.error().message);
    }
    if (*saved == 0) return std::unexpected(std::string(kNoUpdate));
    return {};
  }
};

}  // namespace common::service
