// The handler shell of the console areas: list, get, create, update and
// delete, each opening the request, binding it, running the area's step and
// answering, written once. An area states its records, its options and, where
// it differs from the stored-record steps, its own steps:
//
//   struct SysPost : common::api::StoredArea<SysPost, models::SysPost> {
//     using PageReq = SysPostPageReq;        // list request (embeds Pagination)
//     using InsertReq = SysPostInsertReq;    // create request
//     using UpdateReq = SysPostUpdateReq;    // update request (its key from the path)
//     static constexpr common::api::Options kOptions{
//         .name = "SysPost", .messages = {.get = FailureAnswer::Prefix("岗位信息获取失败！错误详情："), ...}};
//   };
//   auto g = v1.Group("/post", auth.MiddlewareFunc, AuthCheckRole());
//   CrudRoutes<SysPost>(g);
//
// The steps the shell runs for each request: it opens the request, binds
// it, and runs one of
//   Result<json>    GetPage(Api&, PageReq&, int64_t& count)  the list (count: paged only)
//   Result<json>    Get(Api&, GetReq&)
//   Result<int64_t> Insert(Api&, InsertReq&)                 the key answered
//   Result<int64_t> Update(Api&, UpdateReq&)                 the key answered
//   Result<json>    Delete(Api&, DeleteReq&)                 the ids answered
// StoredArea gives them on common::service::Records; an area that gives one
// of its own (or its own opening, binding, data scope, service, copy of a
// request into the record or handler chain) names it in `kOwnSteps` (see
// OwnStep).
// A list that is StoredArea's page as it is has its rows written into the
// answer as they are read (Stored::WritePage).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/api/api.h"
#include "common/dto/requests.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/middleware.h"
#include "common/service/error.h"
#include "common/service/service.h"
#include "platform/http/prewritten.h"
#include "platform/http/router.h"

namespace common::api {

// What a step returns: its value, or a fault or refusal (a service's error
// text on its own is a fault).
template <class T = void>
using Result = std::expected<T, common::service::Error>;

// How a failed step is answered: code `code` with `text`, the error's text
// unless the text stands alone, and `suffix`; when `log` is set, the error is
// first logged in that line ("%s": the error), as a warning with `warn`, or
// with `msg_id` in the process log after "MsgID[<request id>] ". With
// `refused_code`, a step's refusals are answered with their own text under
// that code instead, unlogged: in the envelope, or with `refused_bare` as
// {"error": text} alone.
struct FailureAnswer {
  std::string_view text;
  bool alone = false;
  std::string_view suffix{};
  std::string_view log{};
  bool warn = false;
  int code = 500;
  bool msg_id = false;
  int refused_code = 0;
  bool refused_bare = false;

  // `text` followed by the error's text.
  static constexpr FailureAnswer Prefix(std::string_view text) { return {.text = text}; }
  // The fixed text alone.
  static constexpr FailureAnswer Fixed(std::string_view text) { return {.text = text, .alone = true}; }
  // The error's text alone.
  static constexpr FailureAnswer ErrorText() { return {}; }

  // The same, the error logged first in `line`.
  constexpr FailureAnswer Logged(std::string_view line = "%s") const { return with(&FailureAnswer::log, line); }
  constexpr FailureAnswer LoggedAsWarning(std::string_view line) const {
    return Logged(line).with(&FailureAnswer::warn, true);
  }
  constexpr FailureAnswer LoggedUnderMsgId(std::string_view line) const {
    return Logged(line).with(&FailureAnswer::msg_id, true);
  }
  constexpr FailureAnswer RefusalsAs(int refusal_code) const {
    return with(&FailureAnswer::refused_code, refusal_code);
  }
  // Refusals answered HTTP 400 {"error": text}, outside the envelope.
  constexpr FailureAnswer RefusalsAsBadRequest() const {
    return RefusalsAs(400).with(&FailureAnswer::refused_bare, true);
  }
  constexpr FailureAnswer Then(std::string_view after) const { return with(&FailureAnswer::suffix, after); }
  constexpr FailureAnswer Code(int answer_code) const { return with(&FailureAnswer::code, answer_code); }

  // Logs as said and answers.
  void Answer(Api& e, const common::service::Error& error) const {
    if (refused_code == 0 || !error.refused()) return Answer(e, error.text);
    if (refused_bare) return AnswerBare(e.Context(), refused_code, error.text);
    e.Error(refused_code, error.text);
  }
  // The same for a fault's text.
  void Answer(Api& e, const std::string& error) const {
    namespace svc = common::service;
    if (!log.empty()) {
      const std::string line = svc::Formatted(log, error);
      if (msg_id)
        platform::log::Default().Error("MsgID[" + platform::http::response::RequestId(e.Context()) + "] " + line);
      else
        warn ? e.Log().Warn(line) : e.Log().Error(line);
    }
    e.Error(code, (alone ? std::string(text) : std::string(text) + error) + std::string(suffix));
  }
  // Answers `code` with {"error": text} and ends the chain.
  static void AnswerBare(platform::http::Context& c, int code, std::string_view text) {
    boost::json::object answer;
    answer["error"] = text;
    c.AbortWithStatusJson(code, answer);
  }

 private:
  template <class V>
  constexpr FailureAnswer with(V FailureAnswer::*member, V value) const {
    FailureAnswer a = *this;
    a.*member = value;
    return a;
  }
};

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

// Where a step binds its request from, in order.
inline constexpr From kFromQuery[] = {From::kQuery};
inline constexpr From kFromQueryForm[] = {From::kQuery, From::kForm};
inline constexpr From kFromPath[] = {From::kPath};
inline constexpr From kFromJson[] = {From::kJson};
inline constexpr From kFromJsonPath[] = {From::kJson, From::kPath};  // the path wins
inline constexpr From kFromPathJson[] = {From::kPath, From::kJson};  // the body wins

// An area's options; every member has the value most areas want.
struct Options {
  std::string_view name;  // handler names "<name>.GetPage", ".Get", ...
  unsigned routes = kAllRoutes;
  std::string_view path_key = "id";  // of get and update
  bool keyed_update = true;          // PUT "/:<key>", else PUT on the list path
  bool paged = true;                 // the list answered as a page, else as it is
  std::span<const From> list_from = kFromQueryForm;
  std::span<const From> get_from = kFromPath;
  std::span<const From> update_from = kFromJsonPath;
  std::span<const From> delete_from = kFromJson;
  bool update_stamps_changer = true;  // the caller's id into UpdateBy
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

// What a step answers once its service call `done` succeeded: `value`, or
// `record` as JSON.
template <class T>
Result<T> Answered(const Result<>& done, const T& value) {
  if (!done) return std::unexpected(done.error());
  return value;
}
template <class R>
Result<boost::json::value> AnsweredJson(const Result<>& done, const R& record) {
  if (!done) return std::unexpected(done.error());
  return platform::record::to_json(record);
}

// What a step answers beyond its bare value: data under a message the step
// chooses, a page of a list, or JSON text written already.
struct Reply {
  boost::json::value data;
  std::string msg;
  struct Paging {
    int64_t count = 0, page_index = 0, page_size = 0;
  };
  std::optional<Paging> page{};
  std::optional<std::string> written{};

  // `list`, the page_index-th page of page_size among `count` rows, under "查询成功".
  static Reply Page(boost::json::value list, int64_t count, int64_t page_index, int64_t page_size) {
    return {.data = std::move(list), .msg = "查询成功", .page = Paging{count, page_index, page_size}};
  }
  // The JSON text `json` byte for byte as the data, under `msg`.
  static Reply Written(std::string json, std::string msg) {
    return {.msg = std::move(msg), .written = std::move(json)};
  }
};

// Answers `value` with the text `ok` (a Reply: as it says), or its failure
// as `failed` says; true when the answer was data.
template <class T, class E>
bool AnswerResult(Api& e, std::expected<T, E> value, const FailureAnswer& failed, std::string_view ok) {
  if (!value) {
    failed.Answer(e, value.error());
    return false;
  }
  if constexpr (!std::is_same_v<T, Reply>) {
    e.OK(std::move(*value), ok);
  } else if (value->page) {
    e.PageOK(std::move(value->data), value->page->count, value->page->page_index, value->page->page_size, value->msg);
  } else if (value->written) {
    if (auto w = platform::http::response::OKWritten(e.Context(), *value->written, value->msg); !w) {
      failed.Answer(e, w.error());
      return false;
    }
  } else {
    e.OK(std::move(value->data), value->msg);
  }
  return true;
}

// The binders a route's `Serve` takes: each gives the request its step is
// run with (NoRequest: none, the step is run as step(e)), or answers why
// there is none and gives nothing.
struct NoRequest {};

// Nothing bound; with `opens_db`, the console database is taken first and a
// missing one answered (code 500, logged).
struct Unbound {
  bool opens_db = true;
  std::optional<NoRequest> operator()(Api& e) const {
    if (opens_db && e.OpenDb().AnswerIfFailed()) return std::nullopt;
    return NoRequest{};
  }
};
// The console database taken, nothing bound.
inline constexpr Unbound kOpenDb{};
// Neither database nor request.
inline constexpr Unbound kNoRequest{.opens_db = false};

// Req bound from `from`, in order, after the console database is taken
// (unless `opens_db` is false). A request that does not bind is answered
// as `unbound` says with the binding's errors (a missing database answered
// first, code 500), else with code 500 and every error collected, logged.
template <class Req>
struct Bind {
  std::span<const From> from;
  std::optional<FailureAnswer> unbound{};
  bool opens_db = true;

  std::optional<Req> operator()(Api& e) const {
    if (opens_db) e.OpenDb();
    if (unbound && e.AnswerIfFailed()) return std::nullopt;
    Req req{};
    if (!e.Bind(req, from).HasErrors()) return req;
    if (unbound)
      unbound->Answer(e, e.ErrorText());
    else
      e.AnswerIfFailed();
    return std::nullopt;
  }
};

// Serves one route: binds its request with `bind`, runs `step(e, req)` (or
// `step(e)`) and answers its result as AnswerResult does; true when the
// answer was data, so that a route knows whether to go on.
template <class Binder, class Step>
bool Serve(platform::http::Context& c, const Binder& bind, const FailureAnswer& failed, std::string_view ok,
           const Step& step) {
  Api e(c, Api::Unopened{});
  auto req = bind(e);
  if (!req) return false;
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*req)>, NoRequest>)
    return AnswerResult(e, step(e), failed, ok);
  else
    return AnswerResult(e, step(e, *req), failed, ok);
}

// Whether the request bound: else it is answered with `unbound` and the
// collected errors (a missing database handle among them), and false.
inline bool Bound(Api& e, const FailureAnswer& unbound) {
  if (!e.HasErrors()) return true;
  unbound.Answer(e, e.ErrorText());
  return false;
}

// The steps an area replaces with its own, named in its `kOwnSteps`; the
// shell runs the area's step of that name for each one named and its own
// for every other, so a step misspelt or left out of the list does not
// compile.
enum OwnStep : unsigned {
  kOwnOpen = 1u << 0,     // bool Open(Api&): false once answered (default: go on)
  kOwnBind = 1u << 1,     // bool Bind(Api&, Req&, std::span<const From>, CrudRoute): false once answered
  kOwnScopes = 1u << 2,   // std::vector<Scope> Scopes(Context&): the data scope (default: none)
  kOwnService = 1u << 3,  // using Service: a Records<M> of the area's own
  kOwnCopy = 1u << 4,     // the create and update requests' `void Generate(M&) const`
  kOwnGetPage = 1u << 5,
  kOwnGet = 1u << 6,
  kOwnInsert = 1u << 7,
  kOwnUpdate = 1u << 8,
  kOwnDelete = 1u << 9,
  // HandlersChain Route(CrudRoute, std::string name, HandlerFunc): the
  // handlers of a route (default: the shell's handler alone, named `name`)
  kOwnRoute = 1u << 10,
};

// What an area's name stands for until the area gives a step of that name.
struct Unreplaced {};

// The request kinds an area takes unless it names its own.
struct Area {
  using GetReq = common::api::GetReq;
  using DeleteReq = common::api::DeleteReq;
  using Answer = common::api::FailureAnswer;
  // What the area's own steps return.
  using Api = common::api::Api;
  template <class T = boost::json::value>
  using Result = common::api::Result<T>;

  static constexpr unsigned kOwnSteps = 0;
  static constexpr Unreplaced Open{}, Scopes{}, GetPage{}, Get{}, Insert{}, Update{}, Delete{}, Route{};
  using Service = Unreplaced;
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

// The steps the shell runs for area A: the area's where it names them in
// kOwnSteps, else the shell's (the stored-record steps from A::Stored).
template <class A>
struct Steps {
  static constexpr bool own(OwnStep step) { return (A::kOwnSteps & step) != 0; }
  // Whether the area gives its own step of that name; `Member` is the type
  // of the name in the area (Unreplaced: Area's placeholder).
  template <OwnStep step, class Member>
  static constexpr bool own_named() {
    static_assert(own(step) == !std::is_same_v<std::remove_cvref_t<Member>, Unreplaced>,
                  "a step of the area's own: name it in kOwnSteps, and spell it so");
    return own(step);
  }

  static bool Open(Api& e) {
    if constexpr (own_named<kOwnOpen, decltype(A::Open)>())
      return A::Open(e);
    else
      return true;
  }
  template <class Req>
  static bool Bind(Api& e, Req& req, std::span<const From> from, CrudRoute route) {
    if constexpr (own(kOwnBind))
      return A::Bind(e, req, from, route);
    else
      return !e.Bind(req, from).AnswerIfFailed();
  }
  static platform::http::HandlersChain Route(CrudRoute route, std::string name, platform::http::HandlerFunc fn) {
    if constexpr (own_named<kOwnRoute, decltype(A::Route)>()) {
      return A::Route(route, std::move(name), std::move(fn));
    } else {
      platform::http::HandlersChain chain;
      chain.emplace_back(std::move(name), std::move(fn));
      return chain;
    }
  }
  static std::vector<platform::sql::Scope> Scopes(platform::http::Context& c) {
    if constexpr (own_named<kOwnScopes, decltype(A::Scopes)>())
      return A::Scopes(c);
    else
      return {};
  }
  template <class Req, class M>
  static void Copy(const Req& req, M& record, bool with_key) {
    if constexpr (own(kOwnCopy))
      req.Generate(record);
    else
      common::service::CopyFields(req, record, with_key);
  }

  // Whether the list is the stored-record page as it is: no page step of
  // the area's own, and a service that reads pages as Records does.
  static constexpr bool StoredPage() {
    if constexpr (own_named<kOwnGetPage, decltype(A::GetPage)>())
      return false;
    else
      return A::Stored::kStoredPage;
  }

  template <class Req>
  static auto GetPage(Api& e, Req& req, int64_t& count) {
    if constexpr (own_named<kOwnGetPage, decltype(A::GetPage)>())
      return A::GetPage(e, req, count);
    else
      return A::Stored::GetPage(e, req, count);
  }
  template <class Req>
  static auto Get(Api& e, Req& req) {
    if constexpr (own_named<kOwnGet, decltype(A::Get)>())
      return A::Get(e, req);
    else
      return A::Stored::Get(e, req);
  }
  template <class Req>
  static auto Insert(Api& e, Req& req) {
    if constexpr (own_named<kOwnInsert, decltype(A::Insert)>())
      return A::Insert(e, req);
    else
      return A::Stored::Insert(e, req);
  }
  template <class Req>
  static auto Update(Api& e, Req& req) {
    if constexpr (own_named<kOwnUpdate, decltype(A::Update)>())
      return A::Update(e, req);
    else
      return A::Stored::Update(e, req);
  }
  template <class Req>
  static auto Delete(Api& e, Req& req) {
    if constexpr (own_named<kOwnDelete, decltype(A::Delete)>())
      return A::Delete(e, req);
    else
      return A::Stored::Delete(e, req);
  }
};

// An area of stored records M on common::service::Records, within the
// area's data scope. Its steps (Stored) serve where the area names no own.
template <class Self, class M>
struct StoredArea : Area {
  using Model = M;

  struct Stored {
    // An area's own service is a Records<M> too.
    struct Records : common::service::Records<M> {
      Records(platform::sql::Database& db, const platform::log::Logger& log)
          : common::service::Records<M>(db, log, Self::kOptions.log_lines) {}
    };
    static constexpr bool kOwnService_ = (Self::kOwnSteps & kOwnService) != 0;
    static_assert(kOwnService_ == !std::is_same_v<typename Self::Service, Unreplaced>,
                  "a step of the area's own: name it in kOwnSteps, and spell it so");
    using Service = std::conditional_t<kOwnService_, typename Self::Service, Records>;
    static constexpr bool kStoredPage =
        std::is_same_v<decltype(&Service::GetPage), decltype(&common::service::Records<M>::GetPage)>;

    template <class PageReq>
    static Result<boost::json::value> GetPage(Api& e, PageReq& req, int64_t& count) {
      std::vector<M> list;
      auto r = Service(e.Db(), e.Log())
                   .GetPage(common::dto::Search(req), req.Pagination, list, count, Steps<Self>::Scopes(e.Context()));
      if (!r) return std::unexpected(r.error());
      return platform::record::to_json(list);
    }

    // The same page written into the answer (code 200, `msg`) as its rows
    // are read: answers it, or returns the failure unanswered.
    template <class PageReq>
    static Result<> WritePage(Api& e, PageReq& req, std::string_view msg) {
      common::dto::Pagination& paging = req.Pagination;
      std::optional<platform::http::response::PageWriter> page;
      auto r =
          Service(e.Db(), e.Log())
              .ReadPage(
                  common::dto::Search(req), paging,
                  [&](int64_t count) {
                    page.emplace(e.Context(), count, paging.GetPageIndex(), paging.GetPageSize(), msg);
                  },
                  [&](const M& row) { page->Add(platform::record::to_json(row)); }, Steps<Self>::Scopes(e.Context()));
      if (!r) return std::unexpected(r.error());
      std::move(*page).Answer();
      return {};
    }

    // Every row the list request's search matches, as records of kind R.
    template <class R, class PageReq>
    static Result<boost::json::value> GetAll(Api& e, PageReq& req) {
      std::vector<R> list;
      auto r = Service(e.Db(), e.Log()).GetAll(common::dto::Search(req), list, Steps<Self>::Scopes(e.Context()));
      if (!r) return std::unexpected(r.error());
      return platform::record::to_json(list);
    }

    template <class GetReq>
    static Result<boost::json::value> Get(Api& e, GetReq& req) {
      M record;
      auto r = Service(e.Db(), e.Log()).Get(req.Id, record, Steps<Self>::Scopes(e.Context()));
      if (!r) return std::unexpected(r.error());
      return record.ToJson();
    }

    // With `unique`, the value a live row at most may hold.
    template <class InsertReq>
    static Result<int64_t> Insert(Api& e, InsertReq& req, const common::service::UniqueColumn& unique = {}) {
      Service s(e.Db(), e.Log());
      M record;
      Steps<Self>::Copy(req, record, false);
      auto r = unique.column.empty() ? s.Insert(record) : s.InsertUnique(record, unique);
      if (!r) return std::unexpected(r.error());
      return KeyOf<M>(req);
    }

    template <class UpdateReq>
    static Result<int64_t> Update(Api& e, UpdateReq& req) {
      const int64_t id = KeyOf<M>(req);
      auto r = Service(e.Db(), e.Log())
                   .Update(
                       id, [&](M& record) { Steps<Self>::Copy(req, record, true); }, Steps<Self>::Scopes(e.Context()));
      if (!r) return std::unexpected(r.error());
      return id;
    }

    template <class DeleteReq>
    static Result<boost::json::value> Delete(Api& e, DeleteReq& req) {
      auto r = Service(e.Db(), e.Log()).Remove(req.Ids, Steps<Self>::Scopes(e.Context()));
      if (!r) return std::unexpected(r.error());
      return platform::record::to_json(req.Ids);
    }
  };
};

// The handlers of an area: each opens the request, binds it as the area's
// options say, runs the area's step and answers.
template <class A>
struct Handlers {
  static constexpr const Options& kOptions = A::kOptions;

  static void GetPage(platform::http::Context& c) {
    Api e(c);
    if (!Steps<A>::Open(e)) return;
    typename A::PageReq req;
    if (!Steps<A>::Bind(e, req, kOptions.list_from, kGetPage)) return;
    if constexpr (A::kOptions.paged && Steps<A>::StoredPage()) {
      // A page of many thousand rows: neither the rows nor a document of
      // them are held, only the answer's text.
      if (auto written = A::Stored::WritePage(e, req, "查询成功"); !written)
        kOptions.messages.page.Answer(e, written.error());
    } else {
      int64_t count = 0;
      auto list = Steps<A>::GetPage(e, req, count);
      if (!list) return kOptions.messages.page.Answer(e, list.error());
      if constexpr (A::kOptions.paged) {
        common::dto::Pagination& paging = req.Pagination;
        e.PageOK(std::move(*list), count, paging.GetPageIndex(), paging.GetPageSize(), "查询成功");
      } else {
        e.OK(std::move(*list), "查询成功");
      }
    }
  }

  // Every row the list request's search matches, as records of kind R
  // (void: the stored records).
  template <class R = void>
  static void GetAll(platform::http::Context& c) {
    Api e(c);
    if (!Steps<A>::Open(e)) return;
    typename A::PageReq req;
    if (e.Bind(req, kFromQuery).AnswerIfFailed()) return;
    AnswerResult(e, A::Stored::template GetAll<std::conditional_t<std::is_void_v<R>, typename A::Model, R>>(e, req),
                 kOptions.messages.all, "查询成功");
  }

  static void Get(platform::http::Context& c) {
    Api e(c);
    if (!Steps<A>::Open(e)) return;
    typename A::GetReq req;
    if (!Steps<A>::Bind(e, req, kOptions.get_from, kGet)) return;
    AnswerResult(e, Steps<A>::Get(e, req), kOptions.messages.get, "查询成功");
  }

  static void Insert(platform::http::Context& c) {
    Api e(c);
    if (!Steps<A>::Open(e)) return;
    typename A::InsertReq req;
    if (!Steps<A>::Bind(e, req, kFromJson, kInsert)) return;
    req.CreateBy = common::middleware::GetUserId(c);
    AnswerResult(e, Steps<A>::Insert(e, req), kOptions.messages.insert, "创建成功");
  }

  static void Update(platform::http::Context& c) {
    Api e(c);
    if (!Steps<A>::Open(e)) return;
    typename A::UpdateReq req;
    if (!Steps<A>::Bind(e, req, kOptions.update_from, kUpdate)) return;
    if (kOptions.update_stamps_changer) req.UpdateBy = common::middleware::GetUserId(c);
    AnswerResult(e, Steps<A>::Update(e, req), kOptions.messages.update, "更新成功");
  }

  static void Delete(platform::http::Context& c) {
    Api e(c);
    if (!Steps<A>::Open(e)) return;
    typename A::DeleteReq req;
    if (!Steps<A>::Bind(e, req, kOptions.delete_from, kDelete)) return;
    AnswerResult(e, Steps<A>::Delete(e, req), kOptions.messages.remove, "删除成功");
  }
};

// On `g` below `path`: GET (list), GET "/:<key>", POST, PUT "/:<key>" (or
// PUT on the list path), DELETE, named "<name>.GetPage", ".Get", ".Insert",
// ".Update", ".Delete" (an area's own Route step may name them otherwise and
// put handlers ahead); the options' `routes` pick which of them.
template <class A>
void CrudRoutes(platform::http::RouterGroup& g, std::string_view path = "") {
  constexpr const Options& o = A::kOptions;
  using H = Handlers<A>;
  const std::string list(path), one = std::string(path) + "/:" + std::string(o.path_key);
  auto route = [&](std::string_view method, const std::string& at, CrudRoute r, std::string_view step,
                   platform::http::HandlerFunc fn) {
    g.Handle(method, at, Steps<A>::Route(r, std::string(o.name) + std::string(step), std::move(fn)));
  };
  if constexpr ((o.routes & kGetPage) != 0) route("GET", list, kGetPage, ".GetPage", H::GetPage);
  if constexpr ((o.routes & kGet) != 0) route("GET", one, kGet, ".Get", H::Get);
  if constexpr ((o.routes & kInsert) != 0) route("POST", list, kInsert, ".Insert", H::Insert);
  if constexpr ((o.routes & kUpdate) != 0) route("PUT", o.keyed_update ? one : list, kUpdate, ".Update", H::Update);
  if constexpr ((o.routes & kDelete) != 0) route("DELETE", list, kDelete, ".Delete", H::Delete);
}

}  // namespace common::api
