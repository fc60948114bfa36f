// The shared request records and their binding.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "common/dto/pagination.h"
#include "common/dto/search.h"
#include "platform/http/bind.h"
#include "platform/http/context.h"
#include "platform/json/record.h"
#include "platform/result/result.h"
#include "platform/sql/database.h"

namespace common::dto {

using BindResult = platform::Result<void>;

// What a request addresses: one id, or a list of ids.
using IdOrIds = std::variant<int64_t, std::vector<int64_t>>;

// The key condition of a request on a query: equal to the id, or among the ids.
void WhereIds(platform::sql::Query& q, const IdOrIds& ids);

// Deletes the rows of `ids` that `q` matches (q names the table and the
// scopes, WhereIds is added here), as Executor::Delete does; a long list
// runs in batches (platform/sql/key_batches.h). Returns the rows hit.
platform::sql::Result<int64_t> DeleteIds(platform::sql::Database& db, const platform::sql::Query& q, const IdOrIds& ids,
                                         const platform::log::Logger& log);

// `id` from the path; `ids` from the body of a DELETE.
struct ObjectById {
  int64_t Id = 0;
  std::vector<int64_t> Ids;

  // Path parameters; for a DELETE also the body by its content type (when
  // it names no ids, the path id becomes the list); then the rules.
  BindResult Bind(platform::http::Context& c);
  // Id when Ids is empty; otherwise Ids with Id appended (Ids itself grows).
  IdOrIds GetId();

  static constexpr auto kFields = std::tuple{
      platform::record::field(&ObjectById::Id, "Id", {.form = "id"}),
      platform::record::field(&ObjectById::Ids, "Ids", {.json = "ids"}),
  };
};

struct GeneralGetDto {
  int64_t Id = 0;
  static constexpr auto kFields = std::tuple{platform::record::field(&GeneralGetDto::Id, "Id", {.json = "id"})};
};

struct GeneralDelDto {
  int64_t Id = 0;
  std::vector<int64_t> Ids;
  // Id when not 0, then every entry of Ids above 0; [0] when that is nothing.
  std::vector<int64_t> GetIds() const;
  static constexpr auto kFields = std::tuple{
      platform::record::field(&GeneralDelDto::Id, "Id", {.json = "id"}),
      platform::record::field(&GeneralDelDto::Ids, "Ids", {.json = "ids"}),
  };
};

// Binds a described request record from the request by its content type
// (query parameters for a GET, path parameters first), writing
// "Bind error: %s" through the request's logger on failure.
template <platform::record::Record R>
BindResult BindRequest(platform::http::Context& c, R& record) {
  auto r = platform::http::bind::Bind(c, record);
  if (!r) c.Log().Error("Bind error: " + r.error().text);
  return r;
}

}  // namespace common::dto
