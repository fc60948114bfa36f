// How a game area's handler answers its service step, in one place: the
// step's data under its message (or as a page), a refusal as HTTP 400
// {"error": text}, a fault as the handler's FailureAnswer says.
//
//   void GameServers::UpdateServerStatus(Context& c) {
//     ServeGame(c, kFault, [&](Api&) -> Result<Reply> { ... return Reply{nullptr, "修改完成"}; });
//   }
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <variant>

#include "app/admin/apis/game_request.h"
#include "app/admin/game/areas/result.h"
#include "common/api/crud.h"
#include "platform/http/prewritten.h"

namespace app::admin::apis {

// A game step's failure answered with its error's text, code 500.
inline constexpr common::api::FailureAnswer kErrorTextFault = common::api::FailureAnswer::ErrorText();

using game::areas::Result;
using GameApi = common::api::Api;
using common::api::FailureAnswer;

// Data answered in the envelope under `msg`.
using common::api::Reply;
// A page of `list` among `count` rows, under "查询成功".
struct PageReply {
  boost::json::value list;
  int64_t count = 0;
  int64_t page_index = 0;
  int64_t page_size = 0;
};

// JSON text written already, answered as the envelope's data under `msg`.
struct WrittenReply {
  std::string json;
  std::string msg;
};

// A binder of a bare JSON array of at least `n` integers of type Int (with
// `exactly`, of n); the numbers beyond n are ignored.
template <class Int = int64_t>
auto IntegersBody(std::size_t n, bool exactly = false) {
  return [n, exactly](const platform::http::Context& c) -> std::expected<std::vector<Int>, std::string> {
    auto body = BindIntArray<Int>(c);
    if (body && (body->size() < n || (exactly && body->size() != n)))
      return std::unexpected("want " + std::to_string(n) + " numbers");
    return body;
  };
}

// Answers what a step returned; true when the answer was data.
template <class T>
bool AnswerGame(GameApi& e, const FailureAnswer& fault, Result<T> r) {
  if (!r) {
    if (r.error().refused())
      AbortBadRequest(e.Context(), r.error().text);
    else
      fault.Answer(e, r.error().text);
    return false;
  }
  if constexpr (std::is_same_v<T, PageReply>) {
    e.PageOK(std::move(r->list), r->count, r->page_index, r->page_size, "查询成功");
  } else if constexpr (std::is_same_v<T, WrittenReply>) {
    if (auto w = platform::http::response::OKWritten(e.Context(), r->json, r->msg); !w) {
      fault.Answer(e, w.error());
      return false;
    }
  } else {
    e.OK(std::move(r->data), r->msg);
  }
  return true;
}

// Opens the request as every game handler does (a missing console database
// handle is logged, never answered: the game areas do not use it), runs
// `step(e)` and answers what it returns. True when the answer was data, so
// that a handler knows whether to tell the game side.
template <class Step>
bool ServeGame(platform::http::Context& c, const FailureAnswer& fault, const Step& step) {
  GameApi e(c);
  return AnswerGame(e, fault, step(e));
}

// The same for a request bound by `bind(c)`, an expected value whose
// failure is refused with kInvalidRequestData: runs `step(e, value)`.
template <class Bind, class Step>
bool ServeGame(platform::http::Context& c, const FailureAnswer& fault, const Bind& bind, const Step& step) {
  GameApi e(c);
  auto req = bind(c);
  if (!req)
    return AnswerGame(e, fault, decltype(step(e, *req))(game::areas::Refused(std::string(kInvalidRequestData))));
  return AnswerGame(e, fault, step(e, *req));
}

// The same with a request that does not bind answered as `unbound` says,
// with the binder's error.
template <class Bind, class Step>
bool ServeGame(platform::http::Context& c, const FailureAnswer& fault, const Bind& bind, const FailureAnswer& unbound,
               const Step& step) {
  GameApi e(c);
  auto req = bind(c);
  if (!req) {
    unbound.Answer(e, req.error());
    return false;
  }
  return AnswerGame(e, fault, step(e, *req));
}

// The same for a record Req bound the console's way from `from`: a request
// that does not bind (or comes without a console database handle) is
// answered with code 500 and the collected errors.
template <class Req, class Step>
bool ServeGameRecord(platform::http::Context& c, std::span<const common::api::From> from, const FailureAnswer& fault,
                     const Step& step) {
  GameApi e(c);
  Req req;
  if (e.Bind(req, from).AnswerIfFailed()) return false;
  return AnswerGame(e, fault, step(e, req));
}

}  // namespace app::admin::apis
