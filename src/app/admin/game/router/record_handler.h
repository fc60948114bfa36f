// The handler of a route over a handler record that the registration made
// once, when its routes were mounted, and that every request shares: the
// record holds only its services and clients, and its handlers change
// nothing of it (const).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/http/context.h"

namespace app::admin::game::router {

// The handler named `name` (the name the console's API records and
// operation log know) that serves with `method` of `record`.
template <class Record>
platform::http::Handler HandlerOf(std::string name, std::shared_ptr<const Record> record,
                                  void (Record::*method)(platform::http::Context&) const) {
  return platform::http::Handler(
      std::move(name), [record = std::move(record), method](platform::http::Context& c) { ((*record).*method)(c); });
}

}  // namespace app::admin::game::router
