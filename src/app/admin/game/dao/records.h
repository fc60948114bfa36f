// Stored documents read into records: numbers of every BSON width are
// accepted where a record field is a number, as long as they fit. And
// records written as documents in the narrowest types that hold them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "common/service/error.h"
#include "platform/json/record.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao {

template <platform::record::Record R>
std::optional<R> ReadRecord(const platform::mongo::Document& doc) {
  R record{};
  if (!platform::record::from_json(boost::json::value(doc.ToJson()), record)) return std::nullopt;
  return record;
}

// A figure that an aggregation computed: a number of any width, a double
// cut toward zero (sums and quotients arrive as doubles); a missing member
// or one of another type reads as 0. A number that no 64-bit integer holds
// does not read.
inline common::service::Result<int64_t> ReadFigure(const boost::json::object& doc, std::string_view key) {
  const boost::json::value* v = platform::record::find_key(doc, key);
  if (!v) return 0;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) {
    if (v->get_uint64() > static_cast<uint64_t>(INT64_MAX)) return std::unexpected(std::string(key) + ": out of range");
    return static_cast<int64_t>(v->get_uint64());
  }
  if (v->is_double()) {
    const double d = std::trunc(v->get_double());
    // From -2^63 up to, not including, 2^63; NaN is neither.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
      return std::unexpected(std::string(key) + ": out of range");
    return static_cast<int64_t>(d);
  }
  return 0;
}

// The record as a document, fields in their order under their JSON keys:
// integers as int32 when the value fits and int64 otherwise, floating
// point as double, texts as strings. Fields of other types are left out,
// and so are those whose keys are not in `only`, when it names any.
template <platform::record::Record R>
platform::mongo::Document WriteRecord(const R& record, std::initializer_list<std::string_view> only = {}) {
  platform::mongo::Document doc;
  platform::record::for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    const V& value = f.of(record);
    const std::string_view key = f.json_key();
    if (only.size() > 0 && std::find(only.begin(), only.end(), key) == only.end()) return;
    if constexpr (std::is_same_v<V, bool>) {
      doc.Bool(key, value);
    } else if constexpr (std::is_integral_v<V>) {
      if (std::in_range<int32_t>(value))
        doc.Int32(key, static_cast<int32_t>(value));
      else if (std::in_range<int64_t>(value))
        doc.Int64(key, static_cast<int64_t>(value));
      else  // above the int64 range: BSON has no wider integer
        doc.Double(key, static_cast<double>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
      doc.Double(key, static_cast<double>(value));
    } else if constexpr (std::is_same_v<V, std::string>) {
      doc.Text(key, value);
    }
  });
  return doc;
}

// The texts as the items of an array (for Document::Array): the values of
// an $in filter, the arguments of a function.
inline platform::mongo::Document TextList(std::initializer_list<std::string_view> texts) {
  platform::mongo::Document list;
  int i = 0;
  for (auto t : texts) list.Text(std::to_string(i++), t);
  return list;
}

using Clock = std::chrono::steady_clock;

// What is left of a read's time until `deadline`, at least a millisecond,
// so that a call made after the deadline still fails by the time limit
// rather than running free.
inline std::chrono::milliseconds Left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds{1});
}

// A find or an aggregation that failed. libmongoc sends the command with the
// first read of its cursor, so a failure before any document is the
// command's own, and one after it (`started`) is the cursor's.
struct ReadFailure {
  common::service::Error error;
  bool started = false;
};

// The reads of one database within one time budget, as calls of the
// database's unit of work: each read is given what is left of the budget.
class Reader {
 public:
  Reader(const GameDb& db, Clock::time_point deadline)
      : client_(db.client), db_(db.name), outages_(db.outages), deadline_(deadline) {}
  Reader(const GameDb& db, std::chrono::milliseconds budget) : Reader(db, Clock::now() + budget) {}

  // Absent when the client did not open.
  const MongoClient& client() const { return client_; }

  common::service::Result<int64_t> Count(std::string_view collection, const platform::mongo::Document& filter) const {
    return client_->Count(db_, collection, filter, limit());
  }
  common::service::Result<std::optional<platform::mongo::Document>> FindOne(
      std::string_view collection, const platform::mongo::Document& filter) const {
    return client_->FindOne(db_, collection, filter, limit());
  }
  std::expected<void, ReadFailure> Find(std::string_view collection, const platform::mongo::Document& filter,
                                        const platform::mongo::FindOptions& options,
                                        const platform::mongo::Client::Visitor& visit) const {
    return Visiting(
        visit, [&](const auto& counted) { return client_->Find(db_, collection, filter, options, limit(), counted); });
  }
  std::expected<void, ReadFailure> Aggregate(std::string_view collection, const platform::mongo::Document& pipeline,
                                             const platform::mongo::Client::Visitor& visit) const {
    return Visiting(
        visit, [&](const auto& counted) { return client_->Aggregate(db_, collection, pipeline, limit(), counted); });
  }

 private:
  template <class Run>
  static std::expected<void, ReadFailure> Visiting(const platform::mongo::Client::Visitor& visit, Run&& run) {
    bool started = false;
    const platform::mongo::Client::Visitor counted = [&](const platform::mongo::Document& doc) {
      started = true;
      return visit(doc);
    };
    if (auto r = run(counted); !r) return std::unexpected(ReadFailure{std::move(r.error().text), started});

    return {};
  }

  platform::mongo::Limit limit() const { return {Left(deadline_), outages_.get()}; }

  MongoClient client_;
  std::string db_;
  std::shared_ptr<platform::mongo::Outages> outages_;
  Clock::time_point deadline_;
};

// Where a find of figures ends. The readers of the figures treat the two
// failures differently: a find that fails before its first document is the
// query's failure (reported), a cursor that fails after it (the time limit
// included) only ends the reading, keeping what was read.
struct FindSpec {
  Reader reader;
  std::string_view collection;
  const platform::mongo::Document& filter;
  platform::mongo::FindOptions options{};
};

// Hands every document of the find that reads into R to `visit`, in the
// cursor's order; documents that do not read are skipped. The error is the
// find's own failure (or an absent client, as "no client"); a later cursor
// failure ends the reading without one.
template <platform::record::Record R>
common::service::Result<> ForEachRecord(const FindSpec& find, const std::function<void(R&&)>& visit) {
  if (!find.reader.client()) return common::service::Fault("no client");
  auto r = find.reader.Find(find.collection, find.filter, find.options, [&](const platform::mongo::Document& doc) {
    if (auto record = ReadRecord<R>(doc)) visit(std::move(*record));
    return common::service::Result<>{};
  });
  if (!r && !r.error().started) return std::unexpected(r.error().error);
  return {};
}

// The records of the find, as ForEachRecord reads them; none when the find
// fails.
template <platform::record::Record R>
common::service::Result<std::vector<R>> FindRecords(const FindSpec& find) {
  std::vector<R> records;
  return ForEachRecord<R>(find, [&](R&& record) { records.push_back(std::move(record)); }).transform([&] {
    return std::move(records);
  });
}

}  // namespace app::admin::game::dao
