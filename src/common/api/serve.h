// The one serving path of every handler, console or game: bind the request
// (a binder), run one service step, answer its value or its failure
// (FailureAnswer, Reply). A route that is no common route of a stored area
// (crud.h) is a function that calls Serve:
//
//   void GameServers::UpdateServerStatus(Context& c) {
//     Serve(c, Integers<int32_t>(2, true), kGameFailure, "", [&](Api&, const std::vector<int32_t>& body) {
//       ...  // one step of the area's service
//     });
//   }
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/api/api.h"
#include "common/middleware/auth/claims.h"
#include "common/service/error.h"
#include "common/service/service.h"
#include "platform/http/prewritten.h"
#include "platform/http/response.h"

namespace common::api {

// What a step returns: its value, or a fault or refusal.
using common::service::Result;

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
    platform::http::response::Error(e.Context(), refused_code, error.text);
  }
  // The same for a fault's text.
  void Answer(Api& e, const std::string& error) const {
    namespace svc = common::service;
    if (!log.empty()) {
      const std::string line = svc::Formatted(log, error);
      if (msg_id)
        e.Log().Plain().Error("MsgID[" + platform::http::response::RequestId(e.Context()) + "] " + line);
      else
        warn ? e.Log().Warn(line) : e.Log().Error(line);
    }
    platform::http::response::Error(e.Context(), code,
                                    (alone ? std::string(text) : std::string(text) + error) + std::string(suffix));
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

// Where a step binds its request from, in order.
inline constexpr From kFromQuery[] = {From::kQuery};
inline constexpr From kFromQueryForm[] = {From::kQuery, From::kForm};
inline constexpr From kFromPath[] = {From::kPath};
inline constexpr From kFromJson[] = {From::kJson};
inline constexpr From kFromJsonPath[] = {From::kJson, From::kPath};  // the path wins
inline constexpr From kFromPathJson[] = {From::kPath, From::kJson};  // the body wins

// A step's value as its JSON data, for a Result's transform.
inline constexpr auto ToJson = [](const auto& value) -> boost::json::value { return platform::record::to_json(value); };

// What a step answers beyond its bare value: data under a message the step
// chooses, a page of a list (held, or written as its rows were read), JSON
// text written already, a free JSON object outside the envelope, or a text
// of its own content type.
struct Reply {
  boost::json::value data;
  std::string msg;
  struct Paging {
    int64_t count = 0, page_index = 0, page_size = 0;
  };
  std::optional<Paging> page{};
  std::optional<std::string> written{};
  std::optional<boost::json::object> custom{};
  struct Text {
    std::string content_type, body;
  };
  std::optional<Text> text{};
  std::optional<platform::http::response::PageWriter> streamed{};

  // `list`, the page_index-th page of page_size among `count` rows, under "查询成功".
  static Reply Page(boost::json::value list, int64_t count, int64_t page_index, int64_t page_size) {
    return {.data = std::move(list), .msg = "查询成功", .page = Paging{count, page_index, page_size}};
  }
  // A page whose rows `page` took as they were read.
  static Reply Streamed(platform::http::response::PageWriter page) { return {.streamed = std::move(page)}; }
  // The JSON text `json` byte for byte as the data, under `msg`.
  static Reply Written(std::string json, std::string msg) {
    return {.msg = std::move(msg), .written = std::move(json)};
  }
  // `object` as the whole answer (response::Custom).
  static Reply Custom(boost::json::object object) { return {.custom = std::move(object)}; }
  // `body` as it is, under `content_type`, with status 200.
  static Reply Plain(std::string content_type, std::string body) {
    return {.text = Text{std::move(content_type), std::move(body)}};
  }
};

// The one place where a step's result becomes the answer: `value` with the
// text `ok` (a Reply: as it says), or its failure as `failed` says; true
// when the answer was data.
template <class T>
bool AnswerResult(Api& e, Result<T> value, const FailureAnswer& failed, std::string_view ok) {
  namespace response = platform::http::response;
  if (!value) {
    failed.Answer(e, value.error());
    return false;
  }
  platform::http::Context& c = e.Context();
  if constexpr (!std::is_same_v<T, Reply>) {
    response::OK(c, std::move(*value), ok);
  } else if (value->page) {
    response::PageOK(c, std::move(value->data), value->page->count, value->page->page_index, value->page->page_size,
                     value->msg);
  } else if (value->streamed) {
    std::move(*value->streamed).Answer();
  } else if (value->written) {
    if (auto w = response::OKWritten(c, *value->written, value->msg); !w) {
      failed.Answer(e, w.error());
      return false;
    }
  } else if (value->custom) {
    response::Custom(c, std::move(*value->custom));
  } else if (value->text) {
    c.String(200, value->text->content_type, std::move(value->text->body));
  } else {
    response::OK(c, std::move(value->data), value->msg);
  }
  return true;
}

// Whether the request bound: else it is answered with `unbound` and the
// collected errors (a missing database handle among them), and false.
inline bool Bound(Api& e, const FailureAnswer& unbound) {
  if (!e.HasErrors()) return true;
  unbound.Answer(e, e.ErrorText());
  return false;
}

// The binders a route's `Serve` takes: each gives the request its step is
// run with (NoRequest: none, the step is run as step(e)), or answers why
// there is none and gives nothing.
struct NoRequest {};

// Nothing bound; with `opens_db`, the console database is taken first and a
// missing one answered as `no_db` says with the collected error (unset:
// code 500 with it, logged).
struct Unbound {
  bool opens_db = true;
  std::optional<FailureAnswer> no_db{};
  std::optional<NoRequest> operator()(Api& e) const {
    if (!opens_db) return NoRequest{};
    if (!no_db) {
      if (e.OpenDb().AnswerIfFailed()) return std::nullopt;
    } else if (!Bound(e.OpenDb(), *no_db)) {
      return std::nullopt;
    }
    return NoRequest{};
  }
};
// The console database taken, nothing bound.
inline constexpr Unbound kOpenDb{};
// Neither database nor request.
inline constexpr Unbound kNoRequest{.opens_db = false};

// Whose id a bound request is given from the caller's token.
enum class Stamp { kNone, kCreator, kChanger };

// Req bound from `from`, in order, after the console database is taken
// (unless `opens_db` is false). A request that does not bind is answered
// as `unbound` says with the binding's errors (a missing database answered
// first, code 500), else with code 500 and every error collected, logged.
template <class Req>
struct Bind {
  std::span<const From> from;
  std::optional<FailureAnswer> unbound{};
  bool opens_db = true;
  // The caller's id into the bound request's CreateBy or UpdateBy.
  Stamp stamp = Stamp::kNone;

  std::optional<Req> operator()(Api& e) const {
    if (opens_db) e.OpenDb();
    if (unbound && e.AnswerIfFailed()) return std::nullopt;
    Req req{};
    if (!e.Bind(req, from).HasErrors()) {
      if constexpr (requires { req.CreateBy = req.UpdateBy; }) {
        const int64_t caller = common::middleware::GetUserId(e.Context());
        if (stamp == Stamp::kCreator) req.CreateBy = caller;
        if (stamp == Stamp::kChanger) req.UpdateBy = caller;
      }
      return req;
    }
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

}  // namespace common::api
