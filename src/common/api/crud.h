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
// (a data scope): it is applied to list, get, update and remove.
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

// The failure prefixes of an area's get, create, update and delete.
struct Messages {
  std::string_view get, insert, update, remove;
};

// `Id` from the path key "id".
struct GetReq {
  int64_t Id = 0;
  static constexpr auto kFields = std::tuple{platform::record::field(&GetReq::Id, "Id", {.json = "id"})};
};

// `Ids` from the body key "ids", and the changer.
struct DeleteReq : common::models::ControlBy {
  std::vector<int64_t> Ids;
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{platform::record::field(&DeleteReq::Ids, "Ids", {.json = "ids"})}, ControlBy::kFields);
};

template <class Area>
struct Crud {
  using M = typename Area::Model;

  static std::vector<platform::sql::Scope> scopes(platform::http::Context& c) {
    if constexpr (requires { Area::Scopes(c); }) return Area::Scopes(c);
    else return {};
  }

  static void GetPage(platform::http::Context& c) {
    Api e(c);
    typename Area::PageReq req;
    if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
    common::service::Crud<M> s(e.Db(), e.Log());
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
    common::service::Crud<M> s(e.Db(), e.Log());
    M record;
    if (auto r = s.Get(req.Id, record, scopes(c)); !r) return e.Error(500, std::string(Area::kMessages.get) + r.error());
    e.OK(record.ToJson(), "查询成功");
  }

  static void Insert(platform::http::Context& c) {
    Api e(c);
    typename Area::InsertReq req;
    if (e.Bind(req, {From::kJson}).Failed()) return;
    req.CreateBy = common::middleware::GetUserId(c);
    common::service::Crud<M> s(e.Db(), e.Log());
    M record;
    common::service::CopyFields(req, record, false);
    if (auto r = s.Insert(record); !r) return e.Error(500, std::string(Area::kMessages.insert) + r.error());
    e.OK(key_of(req), "创建成功");
  }

  static void Update(platform::http::Context& c) {
    Api e(c);
    typename Area::UpdateReq req;
    if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
    req.UpdateBy = common::middleware::GetUserId(c);
    common::service::Crud<M> s(e.Db(), e.Log());
    const int64_t id = key_of(req);
    auto r = s.Update(id, [&](M& record) { common::service::CopyFields(req, record, true); }, scopes(c));
    if (!r) return e.Error(500, std::string(Area::kMessages.update) + r.error());
    e.OK(id, "更新成功");
  }

  static void Delete(platform::http::Context& c) {
    Api e(c);
    DeleteReq req;
    if (e.Bind(req, {From::kJson}).Failed()) return;
    req.UpdateBy = common::middleware::GetUserId(c);
    common::service::Crud<M> s(e.Db(), e.Log());
    if (auto r = s.Remove(req.Ids, scopes(c)); !r) return e.Error(500, std::string(Area::kMessages.remove) + r.error());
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

// GET "" (list), GET "/:id", POST "", PUT "/:id", DELETE "" on `g`, named
// "<kName>.GetPage", ".Get", ".Insert", ".Update", ".Delete".
template <class Area>
void CrudRoutes(platform::http::RouterGroup& g) {
  const std::string n(Area::kName);
  g.GET("", platform::http::Handler(n + ".GetPage", Crud<Area>::GetPage));
  g.GET("/:id", platform::http::Handler(n + ".Get", Crud<Area>::Get));
  g.POST("", platform::http::Handler(n + ".Insert", Crud<Area>::Insert));
  g.PUT("/:id", platform::http::Handler(n + ".Update", Crud<Area>::Update));
  g.DELETE("", platform::http::Handler(n + ".Delete", Crud<Area>::Delete));
}

}  // namespace common::api
