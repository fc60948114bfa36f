// The shared request records and the request interfaces through which the
// generic CRUD handlers work with the request records of any area.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/dto/pagination.h"
#include "common/dto/search.h"
#include "common/models/models.h"
#include "platform/http/bind.h"
#include "platform/http/context.h"
#include "platform/json/record.h"

namespace common::dto {

using BindResult = std::expected<void, std::string>;

// What a request addresses: one id, or a list of ids.
using IdOrIds = std::variant<int64_t, std::vector<int64_t>>;

// The key condition of a request on a query: equal to the id, or among the ids.
void WhereIds(platform::sql::Query& q, const IdOrIds& ids);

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

// List requests. The record registered with a route is a prototype: each
// request works on its own copy from Generate().
class Index {
 public:
  virtual ~Index() = default;
  virtual BindResult Bind(platform::http::Context& c) = 0;
  virtual std::unique_ptr<Index> Generate() const = 0;
  // The record itself, as a value, for MakeCondition.
  virtual Search GetNeedSearch() const = 0;
  virtual int64_t GetPageIndex() = 0;
  virtual int64_t GetPageSize() = 0;
};

// Get, create, update and delete requests.
class Control {
 public:
  virtual ~Control() = default;
  virtual BindResult Bind(platform::http::Context& c) = 0;
  virtual std::unique_ptr<Control> Generate() const = 0;
  // The stored record built from the request's fields.
  virtual std::expected<std::unique_ptr<common::models::ActiveRecord>, std::string> GenerateM() const = 0;
  virtual IdOrIds GetId() = 0;
};

// Binds a described request record from the request by its content type
// (query parameters for a GET, path parameters first), writing
// "Bind error: %s" through the request's logger on failure.
template <platform::record::Record R>
BindResult BindRequest(platform::http::Context& c, R& record) {
  auto r = platform::http::bind::Bind(c, record);
  if (!r) c.Log().Error("Bind error: " + r.error());
  return r;
}

// Index for a described search record `Derived` that embeds a Pagination
// (as a base or as the member `Pagination`).
template <class Derived>
class IndexOf : public Index {
 public:
  BindResult Bind(platform::http::Context& c) override { return BindRequest(c, self()); }
  std::unique_ptr<Index> Generate() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  Search GetNeedSearch() const override { return Search(static_cast<const Derived&>(*this)); }
  int64_t GetPageIndex() override { return paging().GetPageIndex(); }
  int64_t GetPageSize() override { return paging().GetPageSize(); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
  Pagination& paging() {
    if constexpr (std::is_base_of_v<Pagination, Derived>)
      return static_cast<Pagination&>(self());
    else
      return self().Pagination;
  }
};

}  // namespace common::dto
