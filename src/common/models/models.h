// The building blocks of stored console records and the interface that a
// record of any kind offers (its table, key, query, insert and JSON).
//
//   struct SysThing : models::Stored<SysThing>, models::Model, models::ControlBy, models::ModelTime {
//     std::string Name;
//     static constexpr std::string_view kTable = "sys_thing";
//     static constexpr auto kFields = std::tuple_cat(Model::kFields, std::tuple{field(&SysThing::Name, "Name",
//         {.json = "name"})}, ControlBy::kFields, ModelTime::kFields);
//   };
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/sql/executor.h"

namespace common::models {

namespace rec = platform::record;
namespace sql = platform::sql;

struct Model {
  int64_t Id = 0;  // primary key, auto-increment
  static constexpr auto kFields =
      std::tuple{rec::field(&Model::Id, "Id", {.json = "id", .flags = rec::kKey | rec::kAutoIncrement})};
};

struct ControlBy {
  int64_t CreateBy = 0;  // the creating user's id; the data scopes filter its column
  int64_t UpdateBy = 0;  // the last changing user's id
  static constexpr auto kFields = std::tuple{
      rec::field(&ControlBy::CreateBy, "CreateBy", {.json = "createBy"}),
      rec::field(&ControlBy::UpdateBy, "UpdateBy", {.json = "updateBy"}),
  };
};

// The record layer sets CreatedAt and UpdatedAt on insert and UpdatedAt on
// update; a delete sets DeletedAt instead of removing the row, and every
// read skips rows where it is set. DeletedAt never appears in JSON.
struct ModelTime {
  rec::Time CreatedAt;
  rec::Time UpdatedAt;
  rec::Time DeletedAt;
  static constexpr auto kFields = std::tuple{
      rec::field(&ModelTime::CreatedAt, "CreatedAt", {.json = "createdAt", .flags = rec::kCreatedAt}),
      rec::field(&ModelTime::UpdatedAt, "UpdatedAt", {.json = "updatedAt", .flags = rec::kUpdatedAt}),
      rec::field(&ModelTime::DeletedAt, "DeletedAt", {.flags = rec::kNoJson | rec::kDeletedAt}),
  };
};

// The operations of a stored console record `Derived`, written from its
// description; `Derived` names its table in `kTable` (or writes its own
// TableName(), which the operations then use).
template <class Derived>
class Stored {
 public:
  // The record's key value.
  int64_t GetId() const {
    int64_t id = 0;
    sql::ForEachColumn(self(), [&](const auto& f, const auto& value) {
      using V = std::decay_t<decltype(value)>;
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (f.has(rec::kKey)) id = static_cast<int64_t>(value);
      }
    });
    return id;
  }
  // The record's table, named in its `kTable`; a record that writes its own
  // TableName() instead (as the code generator's records do) hides this.
  std::string TableName() const {
    if constexpr (requires { Derived::kTable; }) {
      return std::string(Derived::kTable);
    } else {
      static_assert(!std::is_same_v<decltype(&Derived::TableName), std::string (Stored::*)() const>,
                    "a stored record names its table in kTable");
      return {};
    }
  }
  // A query on this kind's table, with its key and soft-delete column.
  sql::Query NewQuery(sql::Dialect dialect) const { return sql::From<Derived>(dialect, self().TableName()); }
  // Inserts this record; the new key and the times are written back.
  sql::Result<void> Insert(sql::Executor& db, const platform::log::Logger& log) {
    return db.Create(self().TableName(), static_cast<Derived&>(*this), log);
  }
  boost::json::value ToJson() const { return rec::to_json(self()); }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace common::models
