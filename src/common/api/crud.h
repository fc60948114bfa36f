// The five standard handlers of a console area and their routes, written
// once for every area that follows the common pattern. An area states its
// records, its messages and its routes:
//
//   struct PostArea {
//     using Model = SysPost;                 // stored record
//     using PageReq = SysPostPageReq;        // list request (embeds Pagination)
//     using InsertReq = SysPostInsertReq;    // create request
//     using UpdateReq = SysPostUpdateReq;    // update request (its key from the path)
//     static constexpr std::string_view kName = "SysPost";   // handler names
//     static constexpr Messages kMessages{.get = "岗位信息获取失败！错误详情：", ...};
//   };
//   auto g = v1.Group("/post", auth.MiddlewareFunc, AuthCheckRole());
//   CrudRoutes<PostArea>(g);
//
// An area may add `static std::vector<platform::sql::Scope> Scopes(Context&)`
// (a data scope): it is applied to list, get, update and remove; and
// `using Service = ...` (a common::service::Crud<Model> of its own, for its
// log lines): the handlers then work through it.
//
// A message given as {"查询失败", false} is answered without the error's text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/api/api.h"
#include "common/dto/requests.h"
#include "common/middleware/auth/claims.h"
#include "common/service/service.h"
#include "platform/http/router.h"

namespace common::api {

// The failure message of one handler: its text, followed by the error's
// text unless `with_error` is false.
struct Failure {
  std::string_view text;
  bool with_error = true;
  constexpr Failure() = default;
  constexpr Failure(const char* t, bool with = true) : text(t), with_error(with) {}  // NOLINT: implicit on purpose
  std::string For(const std::string& error) const { return with_error ? std::string(text) + error : std::string(text); }
};

// The failure messages of an area's get, create, update and delete.
struct Messages {
  Failure get, insert, update, remove;
};

// The routes of CrudRoutes, to choose a part of them.
enum CrudRoute : unsigned {
  kGetPage = 1u << 0,
  kGet = 1u << 1,
  kInsert = 1u << 2,
  kUpdate = 1u << 3,
  kDelete = 1u << 4,
  kAllRoutes = kGetPage | kGet | kInsert | kUpdate | kDelete,
};

// `Id` from the path key "id".
struct GetReq {
  int64_t Id = 0;
  static constexpr auto kFields = std::tuple{platform::record::field(&GetReq::Id, "Id", {.json = "id"})};
};

// `Ids` from the body key "ids", and the changer.
struct DeleteReq : common::models::ControlBy {
  std::vector<int64_t> Ids;
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{platform::record::field(&DeleteReq::Ids, "Ids", {.json = "ids"})}, ControlBy::kFields);
};

template <class Area>
struct ServiceOf {
  using type = common::service::Crud<typename Area::Model>;
};
template <class Area>
requires requires { typename Area::Service; }
struct ServiceOf<Area> {
  using type = typename Area::Service;
};

template <class Area>
struct Crud {
  using M = typename Area::Model;
  using S = typename ServiceOf<Area>::type;

  static std::vector<platform::sql::Scope> scopes(platform::http::Context& c) {
    if constexpr (requires { Area::Scopes(c); })
      return Area::Scopes(c);
    else
      return {};
  }

  static void GetPage(platform::http::Context& c) {
    Api e(c);
    typename Area::PageReq req;
    if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
    S s(e.Db(), e.Log());
    std::vector<M> list;
    int64_t count = 0;
    common::dto::Pagination& paging = req.Pagination;
    if (!s.GetPage(common::dto::Search(req), paging, list, count, scopes(c))) return e.Error(500, "查询失败");
    e.PageOK(platform::record::to_json(list), count, paging.GetPageIndex(), paging.GetPageSize(), "查询成功");
  }

  static void Get(platform::http::Context& c) {
    Api e(c);
    GetReq req;
    if (e.Bind(req, {From::kPath}).Failed()) return;
    S s(e.Db(), e.Log());
    M record;
    if (auto r = s.Get(req.Id, record, scopes(c)); !r) return e.Error(500, Area::kMessages.get.For(r.error()));
    e.OK(record.ToJson(), "查询成功");
  }

  static void Insert(platform::http::Context& c) {
    Api e(c);
    typename Area::InsertReq req;
    if (e.Bind(req, {From::kJson}).Failed()) return;
    req.CreateBy = common::middleware::GetUserId(c);
    S s(e.Db(), e.Log());
    M record;
    common::service::CopyFields(req, record, false);
    if (auto r = s.Insert(record); !r) return e.Error(500, Area::kMessages.insert.For(r.error()));
    e.OK(key_of(req), "创建成功");
  }

  static void Update(platform::http::Context& c) {
    Api e(c);
    typename Area::UpdateReq req;
    if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
    req.UpdateBy = common::middleware::GetUserId(c);
    S s(e.Db(), e.Log());
    const int64_t id = key_of(req);
    auto r = s.Update(
        id, [&](M& record) { common::service::CopyFields(req, record, true); }, scopes(c));
    if (!r) return e.Error(500, Area::kMessages.update.For(r.error()));
    e.OK(id, "更新成功");
  }

  static void Delete(platform::http::Context& c) {
    Api e(c);
    DeleteReq req;
    if (e.Bind(req, {From::kJson}).Failed()) return;
    req.UpdateBy = common::middleware::GetUserId(c);
    S s(e.Db(), e.Log());
    if (auto r = s.Remove(req.Ids, scopes(c)); !r) return e.Error(500, Area::kMessages.remove.For(r.error()));
    e.OK(platform::record::to_json(req.Ids), "删除成功");
  }

  // The request's key: the field of the request whose name is the stored
  // record's key (bound from the path key "id" on update).
  template <class Req>
  static int64_t key_of(const Req& req) {
    int64_t key = 0;
    const std::string key_name = key_field_name();
    platform::record::for_each_field<Req>([&](const auto& f) {
      using V = typename std::decay_t<decltype(f)>::value_type;
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (f.name == key_name) key = static_cast<int64_t>(f.of(req));
      }
    });
    return key;
  }
  static std::string key_field_name() {
    std::string name;
    platform::record::for_each_field<M>([&](const auto& f) {
      if (f.has(platform::record::kKey) && name.empty()) name = std::string(f.name);
    });
    return name;
  }
};

// GET "" (list), GET "/:id", POST "", PUT "/:id", DELETE "" on `g` (those
// of `routes`), named "<kName>.GetPage", ".Get", ".Insert", ".Update", ".Delete".
template <class Area, unsigned routes = kAllRoutes>
void CrudRoutes(platform::http::RouterGroup& g) {
  const std::string n(Area::kName);
  if constexpr ((routes & kGetPage) != 0) g.GET("", platform::http::Handler(n + ".GetPage", Crud<Area>::GetPage));
  if constexpr ((routes & kGet) != 0) g.GET("/:id", platform::http::Handler(n + ".Get", Crud<Area>::Get));
  if constexpr ((routes & kInsert) != 0) g.POST("", platform::http::Handler(n + ".Insert", Crud<Area>::Insert));
  if constexpr ((routes & kUpdate) != 0) g.PUT("/:id", platform::http::Handler(n + ".Update", Crud<Area>::Update));
  if constexpr ((routes & kDelete) != 0) g.DELETE("", platform::http::Handler(n + ".Delete", Crud<Area>::Delete));
}

}  // namespace common::api
