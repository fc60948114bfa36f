// Five handler factories that give an area a list, get, create, update and
// delete API for one kind of stored record without code of its own. Each
// takes prototypes that are never filled: every request works on copies
// from Generate() and on the stored record from GenerateM().
//
//   g.GET("", IndexAction(SysJob{}, SysJobSearch{}, ListOf<SysJob>));
//   g.GET("/:id", ViewAction(SysJobById{}, ViewOf<SysJobItem>));
//   g.POST("", CreateAction(SysJobControl{}));
//   g.PUT("", UpdateAction(SysJobControl{}));
//   g.DELETE("", DeleteAction(SysJobById{}));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "common/dto/requests.h"
#include "common/models/models.h"
#include "platform/http/context.h"

namespace common::actions {

// Answer factories: a new, empty answer per request.
using ListFactory = std::function<std::unique_ptr<common::models::ListTarget>()>;
using ViewFactory = std::function<std::unique_ptr<common::models::ViewTarget>()>;

template <class R>
std::unique_ptr<common::models::ListTarget> ListOf() {
  return std::make_unique<common::models::ListOf<R>>();
}
template <class R>
std::unique_ptr<common::models::ViewTarget> ViewOf() {
  return std::make_unique<common::models::ViewOf<R>>();
}

platform::http::Handler IndexAction(std::shared_ptr<const common::models::ActiveRecord> model,
                                    std::shared_ptr<const common::dto::Index> request, ListFactory answer);
// Without an answer factory the answer is a record of the stored kind.
platform::http::Handler ViewAction(std::shared_ptr<const common::dto::Control> request, ViewFactory answer = {});
platform::http::Handler CreateAction(std::shared_ptr<const common::dto::Control> request);
platform::http::Handler UpdateAction(std::shared_ptr<const common::dto::Control> request);
platform::http::Handler DeleteAction(std::shared_ptr<const common::dto::Control> request);

// The same, taking the prototypes by value.
template <class M, class D>
requires(std::is_base_of_v<common::models::ActiveRecord, M>&& std::is_base_of_v<common::dto::Index, D>)
    platform::http::Handler IndexAction(M model, D request, ListFactory answer) {
  return IndexAction(std::make_shared<const M>(std::move(model)), std::make_shared<const D>(std::move(request)),
                     std::move(answer));
}
template <class D>
requires std::is_base_of_v<common::dto::Control, D> platform::http::Handler ViewAction(D request,
                                                                                       ViewFactory answer = {}) {
  return ViewAction(std::make_shared<const D>(std::move(request)), std::move(answer));
}
template <class D>
requires std::is_base_of_v<common::dto::Control, D> platform::http::Handler CreateAction(D request) {
  return CreateAction(std::make_shared<const D>(std::move(request)));
}
template <class D>
requires std::is_base_of_v<common::dto::Control, D> platform::http::Handler UpdateAction(D request) {
  return UpdateAction(std::make_shared<const D>(std::move(request)));
}
template <class D>
requires std::is_base_of_v<common::dto::Control, D> platform::http::Handler DeleteAction(D request) {
  return DeleteAction(std::make_shared<const D>(std::move(request)));
}

}  // namespace common::actions
