// Stored documents read into records: numbers of every BSON width are
// accepted where a record field is a number, as long as they fit.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/dao/clients.h"
#include "platform/json/record.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao {

template <platform::record::Record R>
std::optional<R> ReadRecord(const platform::mongo::Document& doc) {
  R record{};
  if (!platform::record::from_json(boost::json::value(doc.ToJson()), record)) return std::nullopt;
  return record;
}

// Where a find of figures ends. The readers of the figures treat the two
// failures differently: a find that fails before its first document is the
// query's failure (reported), a cursor that fails after it (the time limit
// included) only ends the reading, keeping what was read.
struct FindSpec {
  const MongoClient& client;
  std::string_view db;
  std::string_view collection;
  const platform::mongo::Document& filter;
  platform::mongo::FindOptions options{};
  std::chrono::milliseconds limit;
};

// Hands every document of the find that reads into R to `visit`, in the
// cursor's order; documents that do not read are skipped. The error is the
// find's own failure (or an absent client, as "no client"); a later cursor
// failure ends the reading without one.
template <platform::record::Record R>
std::expected<void, std::string> ForEachRecord(const FindSpec& find, const std::function<void(R&&)>& visit) {
  if (!find.client) return std::unexpected(std::string("no client"));
  bool read_any = false;
  auto r = find.client->Find(find.db, find.collection, find.filter, find.options, find.limit,
                             [&](const platform::mongo::Document& doc) {
                               read_any = true;
                               if (auto record = ReadRecord<R>(doc)) visit(std::move(*record));
                               return std::expected<void, std::string>{};
                             });
  if (!r && !read_any) return std::unexpected(r.error());
  return {};
}

// The records of the find, as ForEachRecord reads them; none when the find
// fails.
template <platform::record::Record R>
std::expected<std::vector<R>, std::string> FindRecords(const FindSpec& find) {
  std::vector<R> records;
  auto r = ForEachRecord<R>(find, [&](R&& record) { records.push_back(std::move(record)); });
  if (!r) return std::unexpected(r.error());
  return records;
}

}  // namespace app::admin::game::dao
