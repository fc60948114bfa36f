// The building blocks of stored console records and the interface through
// which generic code (the CRUD handlers) works with a record of any kind.
//
//   struct SysThing : models::Stored<SysThing>, models::Model, models::ControlBy, models::ModelTime {
//     std::string Name;
//     std::string TableName() const override { return "sys_thing"; }
//     static constexpr auto kFields = std::tuple_cat(Model::kFields, std::tuple{field(&SysThing::Name, "Name",
//         {.json = "name"})}, ControlBy::kFields, ModelTime::kFields);
//   };
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <memory>
#include <string>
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
  void SetCreateBy(int64_t user_id) { CreateBy = user_id; }
  void SetUpdateBy(int64_t user_id) { UpdateBy = user_id; }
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

// Something a single-record read fills and the answer then shows.
class ViewTarget {
 public:
  virtual ~ViewTarget() = default;
  // The first row of `q` (lowest key) into this; kNotFound when none.
  virtual sql::Result<void> ReadFirst(sql::Executor& db, const sql::Query& q, const platform::log::Logger& log) = 0;
  virtual boost::json::value ToJson() const = 0;
};

// A list that a page read fills and the answer then shows.
class ListTarget {
 public:
  virtual ~ListTarget() = default;
  virtual sql::Result<void> ReadAll(sql::Executor& db, const sql::Query& q, const platform::log::Logger& log) = 0;
  virtual boost::json::value ToJson() const = 0;
};

// The interface of stored console records.
class ActiveRecord : public ViewTarget {
 public:
  // A new record of the same kind holding a copy of this one's fields.
  virtual std::unique_ptr<ActiveRecord> Generate() const = 0;
  // The record's key value.
  virtual int64_t GetId() const = 0;
  virtual void SetCreateBy(int64_t user_id) = 0;
  virtual void SetUpdateBy(int64_t user_id) = 0;
  virtual std::string TableName() const = 0;

  // A query on this kind's table, with its key and soft-delete column.
  virtual sql::Query NewQuery(sql::Dialect dialect) const = 0;
  // Inserts this record; the new key and the times are written back.
  virtual sql::Result<void> Insert(sql::Executor& db, const platform::log::Logger& log) = 0;
  // Sets this record's non-zero columns (and the update time) on the rows of `q`.
  virtual sql::Result<int64_t> UpdateRows(sql::Executor& db, const sql::Query& q,
                                          const platform::log::Logger& log) const = 0;
};

// Writes the ActiveRecord operations of a described record `Derived` from
// its description; `Derived` supplies TableName() (and may override the rest).
template <class Derived>
class Stored : public ActiveRecord {
 public:
  std::unique_ptr<ActiveRecord> Generate() const override { return std::make_unique<Derived>(self()); }

  int64_t GetId() const override {
    int64_t id = 0;
    sql::ForEachColumn(self(), [&](const auto& f, const auto& value) {
      using V = std::decay_t<decltype(value)>;
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (f.has(rec::kKey)) id = static_cast<int64_t>(value);
      }
    });
    return id;
  }
  void SetCreateBy(int64_t user_id) override {
    if constexpr (std::is_base_of_v<ControlBy, Derived>) static_cast<Derived&>(*this).ControlBy::SetCreateBy(user_id);
  }
  void SetUpdateBy(int64_t user_id) override {
    if constexpr (std::is_base_of_v<ControlBy, Derived>) static_cast<Derived&>(*this).ControlBy::SetUpdateBy(user_id);
  }

  sql::Query NewQuery(sql::Dialect dialect) const override { return sql::From<Derived>(dialect, TableName()); }
  sql::Result<void> Insert(sql::Executor& db, const platform::log::Logger& log) override {
    return db.Create(TableName(), static_cast<Derived&>(*this), log);
  }
  sql::Result<int64_t> UpdateRows(sql::Executor& db, const sql::Query& q,
                                  const platform::log::Logger& log) const override {
    return db.Updates(q, self(), log);
  }
  sql::Result<void> ReadFirst(sql::Executor& db, const sql::Query& q, const platform::log::Logger& log) override {
    return db.First(q, static_cast<Derived&>(*this), log);
  }
  boost::json::value ToJson() const override { return rec::to_json(self()); }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// An answer record of kind R (any described record) for a single read.
template <rec::Record R>
class ViewOf final : public ViewTarget {
 public:
  R value{};
  sql::Result<void> ReadFirst(sql::Executor& db, const sql::Query& q, const platform::log::Logger& log) override {
    return db.First(q, value, log);
  }
  boost::json::value ToJson() const override { return rec::to_json(value); }
};

// An answer list of records of kind R.
template <rec::Record R>
class ListOf final : public ListTarget {
 public:
  std::vector<R> list;
  sql::Result<void> ReadAll(sql::Executor& db, const sql::Query& q, const platform::log::Logger& log) override {
    return db.Find(q, list, log);
  }
  boost::json::value ToJson() const override { return rec::to_json(list); }
};

}  // namespace common::models
