/*
 * Answers a liveness request with a fixed body, consulting neither request nor registry.
 */
#include <boost/json.hpp>

#include "common/middleware/handler/handler.h"

namespace common::middleware::handler {

void Ping(platform::http::Context& c) { c.Json(200, boost::json::object{{"message", "ok"}}); }

}  // namespace common::middleware::handler
