// The standard handlers of a console area and their routes, written once
// for every area that follows the common pattern. An area states its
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
// What an area may add where it differs:
//   static std::vector<platform::sql::Scope> Scopes(Context&);  a data scope,
//       applied to list, get, update and remove
//   using GetReq = ...;                      the get request (default: `Id` from path key "id")
//   static constexpr std::string_view kPathKey = "dictCode";   the path key of get and update
//   static constexpr From kGetFrom[] = {From::kJson, From::kPath};   where get binds from
//   static constexpr common::service::LogLines kLogLines{...};  the service's log lines
//   static constexpr common::service::UniqueColumn kUnique{...}; a value held once (create)
//   static constexpr bool kEmptyIdsDeleteNothing = true;  an empty id list deletes
//       nothing ("无权删除该数据") instead of being refused by the record layer
// and a request record may carry `void Generate(Model&) const`, its own copy
// into the stored record (default: common::service::CopyFields, the key on
// update only).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/api/api.h"
#include "common/dto/requests.h"
#include "common/middleware/auth/claims.h"
#include "common/service/service.h"
#include "platform/http/router.h"

namespace common::api {

// How a failed step is answered (code 500): `text`, followed by the error's
// text unless `alone`; when `log` is set, the error is first logged in that
// line ("%s": the error), as a warning with `warn`.
struct Failure {
  std::string_view text;
  bool alone = false;
  std::string_view log{};
  bool warn = false;

  constexpr Failure(const char* prefix) : text(prefix) {}
  constexpr Failure(std::string_view text, bool alone, std::string_view log = {}, bool warn = false)
      : text(text), alone(alone), log(log), warn(warn) {}

  // Logs as said and answers.
  void Answer(Api& e, const std::string& error) const {
    if (!log.empty()) {
      const std::string line = common::service::Formatted(log, error);
      warn ? e.Log().Warn(line) : e.Log().Error(line);
    }
    e.Error(500, alone ? std::string(text) : std::string(text) + error);
  }
};
// The fixed text alone.
constexpr Failure Fixed(std::string_view text) { return {text, true}; }
// The error's text alone.
inline constexpr Failure kErrorText{"", false};

// The failure answers of an area's steps.
struct Messages {
  Failure page = Fixed("查询失败");
  Failure get = kErrorText;
  Failure insert = kErrorText;
  Failure update = kErrorText;
  Failure remove = kErrorText;
  Failure all = Fixed("查询失败");  // GetAll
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

// The routes CrudRoutes registers.
enum CrudRoute : unsigned {
  kGetPage = 1u << 0,
  kGet = 1u << 1,
  kInsert = 1u << 2,
  kUpdate = 1u << 3,
  kDelete = 1u << 4,
  kAllRoutes = kGetPage | kGet | kInsert | kUpdate | kDelete,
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
  // The area's own service (a common::service::Crud<Model> with its log
  // lines), else the generic one.
  using Service = typename ServiceOf<Area>::type;

  static std::vector<platform::sql::Scope> scopes(platform::http::Context& c) {
    if constexpr (requires { Area::Scopes(c); })
      return Area::Scopes(c);
    else
      return {};
  }
  static Service service(Api& e) {
    if constexpr (requires { typename Area::Service; })
      return Service(e.Db(), e.Log());
    else if constexpr (requires { Area::kLogLines; })
      return Service(e.Db(), e.Log(), Area::kLogLines);
    else
      return Service(e.Db(), e.Log());
  }
  static auto get_request() {
    if constexpr (requires { typename Area::GetReq; })
      return typename Area::GetReq{};
    else
      return GetReq{};
  }
  static std::span<const From> get_sources() {
    static constexpr From kPathOnly[] = {From::kPath};
    if constexpr (requires { Area::kGetFrom; })
      return Area::kGetFrom;
    else
      return kPathOnly;
  }
  template <class Req>
  static void generate(const Req& req, M& record, bool with_key) {
    if constexpr (requires { req.Generate(record); })
      req.Generate(record);
    else
      common::service::CopyFields(req, record, with_key);
  }

  static void GetPage(platform::http::Context& c) {
    Api e(c);
    typename Area::PageReq req;
    if (e.Bind(req, {From::kQuery, From::kForm}).Failed()) return;
    auto s = service(e);
    std::vector<M> list;
    int64_t count = 0;
    common::dto::Pagination& paging = req.Pagination;
    if (auto r = s.GetPage(common::dto::Search(req), paging, list, count, scopes(c)); !r)
      return Area::kMessages.page.Answer(e, r.error());
    e.PageOK(platform::record::to_json(list), count, paging.GetPageIndex(), paging.GetPageSize(), "查询成功");
  }

  // Every row the list request's search matches, as records of kind R.
  template <class R = M>
  static void GetAll(platform::http::Context& c) {
    Api e(c);
    typename Area::PageReq req;
    if (e.Bind(req, {From::kQuery}).Failed()) return;
    auto s = service(e);
    std::vector<R> list;
    if (auto r = s.GetAll(common::dto::Search(req), list, scopes(c)); !r)
      return Area::kMessages.all.Answer(e, r.error());
    e.OK(platform::record::to_json(list), "查询成功");
  }

  static void Get(platform::http::Context& c) {
    Api e(c);
    auto req = get_request();
    if (e.Bind(req, get_sources()).Failed()) return;
    auto s = service(e);
    M record;
    if (auto r = s.Get(req.Id, record, scopes(c)); !r) return Area::kMessages.get.Answer(e, r.error());
    e.OK(record.ToJson(), "查询成功");
  }

  static void Insert(platform::http::Context& c) {
    Api e(c);
    typename Area::InsertReq req;
    if (e.Bind(req, {From::kJson}).Failed()) return;
    req.CreateBy = common::middleware::GetUserId(c);
    auto s = service(e);
    M record;
    generate(req, record, false);
    common::service::Result<> r;
    if constexpr (requires { Area::kUnique; })
      r = s.InsertUnique(record, Area::kUnique);
    else
      r = s.Insert(record);
    if (!r) return Area::kMessages.insert.Answer(e, r.error());
    e.OK(key_of(req), "创建成功");
  }

  static void Update(platform::http::Context& c) {
    Api e(c);
    typename Area::UpdateReq req;
    if (e.Bind(req, {From::kJson, From::kPath}).Failed()) return;
    req.UpdateBy = common::middleware::GetUserId(c);
    auto s = service(e);
    const int64_t id = key_of(req);
    auto r = s.Update(
        id, [&](M& record) { generate(req, record, true); }, scopes(c));
    if (!r) return Area::kMessages.update.Answer(e, r.error());
    e.OK(id, "更新成功");
  }

  static void Delete(platform::http::Context& c) {
    Api e(c);
    DeleteReq req;
    if (e.Bind(req, {From::kJson}).Failed()) return;
    req.UpdateBy = common::middleware::GetUserId(c);
    if constexpr (requires { Area::kEmptyIdsDeleteNothing; }) {
      if (Area::kEmptyIdsDeleteNothing && req.Ids.empty())
        return Area::kMessages.remove.Answer(e, std::string(common::service::kNoDelete));
    }
    auto s = service(e);
    if (auto r = s.Remove(req.Ids, scopes(c)); !r) return Area::kMessages.remove.Answer(e, r.error());
    e.OK(platform::record::to_json(req.Ids), "删除成功");
  }

  // The request's key: its field flagged kKey, else its field named as the
  // stored record's key (bound from the path on update).
  template <class Req>
  static int64_t key_of(const Req& req) {
    int64_t flagged = 0, named = 0;
    bool has_flagged = false;
    const std::string_view key_name = common::service::detail::key_name<M>();
    platform::record::for_each_field<Req>([&](const auto& f) {
      using V = typename std::decay_t<decltype(f)>::value_type;
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (f.has(platform::record::kKey) && !has_flagged) {
          flagged = static_cast<int64_t>(f.of(req));
          has_flagged = true;
        } else if (f.name == key_name) {
          named = static_cast<int64_t>(f.of(req));
        }
      }
    });
    return has_flagged ? flagged : named;
  }
};

// On `g` below `path`: GET (list), GET "/:<key>", POST, PUT "/:<key>",
// DELETE, named "<kName>.GetPage", ".Get", ".Insert", ".Update", ".Delete"
// (key: the area's kPathKey, else "id"); `routes` picks which of them.
template <class Area, unsigned routes = kAllRoutes>
void CrudRoutes(platform::http::RouterGroup& g, std::string_view path = "") {
  const std::string n(Area::kName);
  std::string key = "id";
  if constexpr (requires { Area::kPathKey; }) key = std::string(Area::kPathKey);
  const std::string list(path), one = std::string(path) + "/:" + key;
  if constexpr ((routes & kGetPage) != 0) g.GET(list, platform::http::Handler(n + ".GetPage", Crud<Area>::GetPage));
  if constexpr ((routes & kGet) != 0) g.GET(one, platform::http::Handler(n + ".Get", Crud<Area>::Get));
  if constexpr ((routes & kInsert) != 0) g.POST(list, platform::http::Handler(n + ".Insert", Crud<Area>::Insert));
  if constexpr ((routes & kUpdate) != 0) g.PUT(one, platform::http::Handler(n + ".Update", Crud<Area>::Update));
  if constexpr ((routes & kDelete) != 0) g.DELETE(list, platform::http::Handler(n + ".Delete", Crud<Area>::Delete));
}

}  // namespace common::api
