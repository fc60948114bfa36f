// The common routes of a stored console area (list, get, create, update,
// delete), written once on the serving path of serve.h. An area states its
// records, its options and, where it has one, its own Records service:
//
//   struct SysPost : common::api::StoredArea<SysPost, models::SysPost> {
//     using PageReq = SysPostPageReq;        // list request (embeds Pagination)
//     using InsertReq = SysPostInsertReq;    // create request
//     using UpdateReq = SysPostUpdateReq;    // update request (its key from the path)
//     // (each states how it fills the record: its kFill, see common::service::Fill)
//     static constexpr common::api::Options kOptions{
//         .name = "SysPost", .messages = {.get = FailureAnswer::Prefix("岗位信息获取失败！错误详情："), ...}};
//   };
//   auto g = v1.Group("/post", auth.MiddlewareFunc, AuthCheckRole());
//   CrudRoutes<SysPost>(g);
//
// An area that differs from the common routes in one registers that route
// itself, in its place, with a function of its own that calls Serve (its
// stored steps, StoredArea::Stored, serve there too), and leaves it out of
// the options' `routes`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/api/serve.h"
#include "common/dto/requests.h"
#include "common/middleware/middleware.h"
#include "common/service/service.h"
#include "platform/http/router.h"

namespace common::api {

// The failure answers of an area's steps.
struct Messages {
  FailureAnswer page = FailureAnswer::Fixed("查询失败");
  FailureAnswer get = FailureAnswer::ErrorText();
  FailureAnswer insert = FailureAnswer::ErrorText();
  FailureAnswer update = FailureAnswer::ErrorText();
  FailureAnswer remove = FailureAnswer::ErrorText();
  FailureAnswer all = FailureAnswer::Fixed("查询失败");  // GetAll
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

// The binders of a create (the body) and an update (the body, then the
// path's key, which wins), the caller's id stamped as creator or changer.
template <class Req>
inline constexpr Bind<Req> kCreating{.from = kFromJson, .stamp = Stamp::kCreator};
template <class Req>
inline constexpr Bind<Req> kChanging{.from = kFromJsonPath, .stamp = Stamp::kChanger};

// An area's options; every member has the value most areas want.
struct Options {
  std::string_view name;  // handler names "<name>.GetPage", ".Get", ...
  unsigned routes = kAllRoutes;
  std::span<const From> get_from = kFromPath;
  // The caller's data scope of every stored step (none: no scope).
  std::vector<platform::sql::Scope> (*scopes)(platform::http::Context&) = nullptr;
  Messages messages{};
  // The stored-record steps' log lines.
  common::service::LogLines log_lines{};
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

// The request's key: its field flagged kKey, else its field named as the
// stored record's key `M` (bound from the path on update).
template <class M, class Req>
int64_t KeyOf(const Req& req) {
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

// An area of stored records M on a Records<M> service (`OwnService`, made
// with the request's database and logger, or Records<M> itself with the
// options' log lines), within the options' data scope. Its steps (Stored)
// serve the shell's handlers, and an area's own routes where they fit.
template <class Self, class M, class OwnService = void>
struct StoredArea {
  using Model = M;
  // The request kinds an area takes unless it names its own.
  using GetReq = common::api::GetReq;
  using DeleteReq = common::api::DeleteReq;
  // What the area's own routes use.
  using Answer = common::api::FailureAnswer;
  using Api = common::api::Api;
  template <class T = void>
  using Result = common::api::Result<T>;

  struct Stored {
    struct Records : common::service::Records<M> {
      Records(platform::sql::Database& db, const platform::log::Logger& log)
          : common::service::Records<M>(db, log, Self::kOptions.log_lines) {}
    };
    using Service = std::conditional_t<std::is_void_v<OwnService>, Records, OwnService>;
    // Whether the service reads pages as Records does, so that a page can
    // be written as its rows are read.
    static constexpr bool kStoredPage =
        std::is_same_v<decltype(&Service::GetPage), decltype(&common::service::Records<M>::GetPage)>;

    static std::vector<platform::sql::Scope> Scopes(platform::http::Context& c) {
      // A plain test: the address sanitizer's build does not take a
      // function's address as a constant.
      if (Self::kOptions.scopes != nullptr) return Self::kOptions.scopes(c);
      return {};
    }
    // The request laid over the record as it says (its kFill).
    template <common::service::FillsRecord<M> Req>
    static void Copy(const Req& req, M& record, bool with_key) {
      if constexpr (Req::kFill == common::service::Fill::kOwnGenerate)
        req.Generate(record);
      else
        common::service::CopyFields(req, record, with_key);
    }

    template <class PageReq>
    static Result<Reply> GetPage(Api& e, PageReq& req) {
      common::dto::Pagination& paging = req.Pagination;
      return Service(e.Db(), e.Log())
          .GetPage(common::dto::Search(req), paging, Scopes(e.Context()))
          .transform([&](const common::service::Page<M>& page) {
            return Reply::Page(platform::record::to_json(page.list), page.count, paging.GetPageIndex(),
                               paging.GetPageSize());
          });
    }

    // The same page, its rows written into the answer's text (code 200,
    // "查询成功") as they are read.
    template <class PageReq>
    static Result<Reply> WritePage(Api& e, PageReq& req) {
      common::dto::Pagination& paging = req.Pagination;
      std::optional<platform::http::response::PageWriter> page;
      return Service(e.Db(), e.Log())
          .ReadPage(
              common::dto::Search(req), paging,
              [&](int64_t count) {
                page.emplace(e.Context(), count, paging.GetPageIndex(), paging.GetPageSize(), "查询成功");
              },
              [&](const M& row) { page->Add(platform::record::to_json(row)); }, Scopes(e.Context()))
          .transform([&] { return Reply::Streamed(std::move(*page)); });
    }

    // Every row the list request's search matches, as records of kind R.
    template <class R, class PageReq>
    static Result<boost::json::value> GetAll(Api& e, PageReq& req) {
      return Service(e.Db(), e.Log())
          .template GetAll<R>(common::dto::Search(req), Scopes(e.Context()))
          .transform([](const std::vector<R>& list) { return platform::record::to_json(list); });
    }

    template <class GetReq>
    static Result<boost::json::value> Get(Api& e, GetReq& req) {
      return Service(e.Db(), e.Log()).Get(req.Id, Scopes(e.Context())).transform([](const M& record) {
        return record.ToJson();
      });
    }

    // With `unique`, the value a live row at most may hold.
    template <class InsertReq>
    static Result<int64_t> Insert(Api& e, InsertReq& req, const common::service::UniqueColumn& unique = {}) {
      Service s(e.Db(), e.Log());
      s.Uniques = common::middleware::RequestUniqueGuard(e.Context());
      M record;
      Copy(req, record, false);
      return (unique.column.empty() ? s.Insert(record) : s.InsertUnique(record, unique)).transform([&] {
        return KeyOf<M>(req);
      });
    }

    template <class UpdateReq>
    static Result<int64_t> Update(Api& e, UpdateReq& req) {
      const int64_t id = KeyOf<M>(req);
      return Service(e.Db(), e.Log())
          .Update(
              id, [&](M& record) { Copy(req, record, true); }, Scopes(e.Context()))
          .transform([&] { return id; });
    }

    template <class DeleteReq>
    static Result<boost::json::value> Delete(Api& e, DeleteReq& req) {
      return Service(e.Db(), e.Log()).Remove(req.Ids, Scopes(e.Context())).transform([&] {
        return platform::record::to_json(req.Ids);
      });
    }
  };
};

// The common routes of a stored area A, each a handler: binds the request
// as the options say, runs A's stored step and answers.
template <class A>
struct Handlers {
  static constexpr const Options& kOptions = A::kOptions;
  using Stored = typename A::Stored;

  // GET list, bound from `from`: the stored page, its rows written into the
  // answer as they are read where the service reads pages as Records does
  // (neither the rows nor a document of them are held, only the text).
  template <const auto& from = kFromQueryForm>
  static void GetPage(platform::http::Context& c) {
    Serve(c, Bind<typename A::PageReq>{from}, kOptions.messages.page, "", [](Api& e, auto& req) {
      if constexpr (Stored::kStoredPage)
        return Stored::WritePage(e, req);
      else
        return Stored::GetPage(e, req);
    });
  }

  // Every row the list request's search matches, as records of kind R
  // (void: the stored records).
  template <class R = void>
  static void GetAll(platform::http::Context& c) {
    using Row = std::conditional_t<std::is_void_v<R>, typename A::Model, R>;
    Serve(c, Bind<typename A::PageReq>{kFromQuery}, kOptions.messages.all, "查询成功",
          [](Api& e, auto& req) { return Stored::template GetAll<Row>(e, req); });
  }

  static void Get(platform::http::Context& c) {
    Serve(c, Bind<typename A::GetReq>{kOptions.get_from}, kOptions.messages.get, "查询成功",
          [](Api& e, auto& req) { return Stored::Get(e, req); });
  }

  static void Insert(platform::http::Context& c) {
    Serve(c, kCreating<typename A::InsertReq>, kOptions.messages.insert, "创建成功",
          [](Api& e, auto& req) { return Stored::Insert(e, req); });
  }

  // PUT, the key from the path (which wins over one in the body).
  static void Update(platform::http::Context& c) {
    Serve(c, kChanging<typename A::UpdateReq>, kOptions.messages.update, "更新成功",
          [](Api& e, auto& req) { return Stored::Update(e, req); });
  }

  static void Delete(platform::http::Context& c) {
    Serve(c, Bind<typename A::DeleteReq>{kFromJson}, kOptions.messages.remove, "删除成功",
          [](Api& e, auto& req) { return Stored::Delete(e, req); });
  }
};

// On `g` below `path`, of the common routes the options' `routes` pick and
// in this order: GET (list), GET "/:id", POST, PUT "/:id", DELETE, named
// "<name>.GetPage", ".Get", ".Insert", ".Update", ".Delete". An area that
// differs in a route registers that route itself, in its place.
template <class A>
void CrudRoutes(platform::http::RouterGroup& g, std::string_view path = "") {
  constexpr const Options& o = A::kOptions;
  using H = Handlers<A>;
  const std::string list(path), one = list + "/:id";
  auto route = [&](std::string_view method, const std::string& at, std::string_view step,
                   platform::http::HandlerFunc fn) {
    platform::http::HandlersChain chain;
    chain.emplace_back(std::string(o.name) + std::string(step), std::move(fn));
    g.Handle(method, at, std::move(chain));
  };
  if constexpr ((o.routes & kGetPage) != 0) route("GET", list, ".GetPage", H::template GetPage<>);
  if constexpr ((o.routes & kGet) != 0) route("GET", one, ".Get", H::Get);
  if constexpr ((o.routes & kInsert) != 0) route("POST", list, ".Insert", H::Insert);
  if constexpr ((o.routes & kUpdate) != 0) route("PUT", one, ".Update", H::Update);
  if constexpr ((o.routes & kDelete) != 0) route("DELETE", list, ".Delete", H::Delete);
}

}  // namespace common::api
