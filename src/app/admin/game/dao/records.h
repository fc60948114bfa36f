// Stored documents read into records: numbers of every BSON width are
// accepted where a record field is a number, as long as they fit.
#pragma once

#include <optional>

#include "platform/json/record.h"
#include "platform/mongo/bson.h"

namespace app::admin::game::dao {

template <platform::record::Record R>
std::optional<R> ReadRecord(const platform::mongo::Document& doc) {
  R record{};
  if (!platform::record::from_json(boost::json::value(doc.ToJson()), record)) return std::nullopt;
  return record;
}

}  // namespace app::admin::game::dao
