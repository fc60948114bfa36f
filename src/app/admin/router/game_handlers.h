// The game areas' route handlers: each request gets a fresh handler record
// whose service is given its pools and clients from the game state here,
// so that nothing below the router reads the process-wide state.
#pragma once

#include <string>
#include <utility>

#include "app/admin/game/dao/clients.h"
#include "app/admin/game/state/state.h"
#include "platform/http/context.h"

namespace app::admin::router {

// The route handler `name` that runs handler method `M` of the record
// `make(game::Current())` gives.
template <auto M, class Make>
platform::http::Handler GameMethod(std::string name, Make make) {
  return platform::http::Handler(std::move(name), [make](platform::http::Context& c) {
    auto handlers = make(game::Current());
    (handlers.*M)(c);
  });
}

}  // namespace app::admin::router
