// The game areas' route handlers: each request gets a fresh handler record
// whose service is given its pools and clients from the game state that the
// route was mounted with, so that nothing below the router reaches for it.
#pragma once

#include <string>
#include <utility>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/state/state.h"
#include "platform/http/context.h"

namespace app::admin::router {

// The route handler `name` that runs handler method `M` of the record
// `make(state)` gives; `state` outlives the routes.
template <auto M, class Make>
platform::http::Handler GameMethod(std::string name, game::State& state, Make make) {
  return platform::http::Handler(std::move(name), [&state, make](platform::http::Context& c) {
    auto handlers = make(state);
    (handlers.*M)(c);
  });
}

}  // namespace app::admin::router
