/*
 * Binds request records and turns the ids they carry into a key condition or a delete.
 * ObjectById::Bind fills the record from the path and, for a DELETE, the body; GetId then gives
 * one id or a list, and WhereIds or DeleteIds acts on whichever form the variant holds.
 */
#include "common/dto/requests.h"

#include "platform/sql/key_batches.h"

namespace common::dto {

namespace bind = platform::http::bind;

void WhereIds(platform::sql::Query& q, const IdOrIds& ids) {
  std::visit([&q](const auto& v) { q.WhereKey(v); }, ids);
}

platform::sql::Result<int64_t> DeleteIds(platform::sql::Database& db, const platform::sql::Query& q, const IdOrIds& ids,
                                         const platform::log::Logger& log) {
  if (const auto* list = std::get_if<std::vector<int64_t>>(&ids)) return platform::sql::DeleteKeys(db, q, *list, log);
  // The caller's query is const, so the key condition goes on a copy.
  platform::sql::Query one = q;
  WhereIds(one, ids);
  return db.Delete(one, log);
}

BindResult ObjectById::Bind(platform::http::Context& c) {
  if (auto r = bind::FromPath(c, *this); !r) {
    c.Log().Warn("ShouldBindUri error: " + r.error().text);
    return r;
  }
  if (c.Method() == "DELETE") {
    BindResult r;
    switch (bind::SourceFor(c)) {
      case bind::Source::kJson:
        r = bind::FromJson(c, *this);
        break;
      case bind::Source::kForm:
        r = bind::FromForm(c, *this);
        break;
      case bind::Source::kQuery:
        r = bind::FromQuery(c, *this);
        break;
    }
    if (!r) {
      c.Log().Warn("ShouldBind error: " + r.error().text);
      return r;
    }
    if (Ids.empty() && Id != 0) Ids = {Id};
  }
  if (auto r = bind::Validate(*this); !r) {
    c.Log().Error("Validate error: " + r.error().text);
    return r;
  }
  return {};
}

IdOrIds ObjectById::GetId() {
  if (Ids.empty()) return Id;
  Ids.push_back(Id);
  return Ids;
}

std::vector<int64_t> GeneralDelDto::GetIds() const {
  std::vector<int64_t> ids;
  if (Id != 0) ids.push_back(Id);
  for (int64_t id : Ids)
    if (id > 0) ids.push_back(id);
  // Id 0 with Ids {-1, 0} leaves nothing to return, so the result is [0] and the caller never gets
  // an empty list.
  if (ids.empty()) ids.push_back(0);
  return ids;
}

}  // namespace common::dto
