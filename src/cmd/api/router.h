// The router engine of the `server` command with its global chain.
#pragma once

#include <memory>
#include <vector>

#include "platform/http/router.h"

namespace cmd::api {

// Takes the engine from the runtime registry (creating and registering a
// bare one when there is none) and installs the global chain on it:
// TlsHandler (with ssl.enable), Sentinel, RequestId, the request logger,
// then InitMiddleware's steps.
std::shared_ptr<platform::http::Engine> initRouter();

// Hands the registered routes to stream "api_check_queue" of the in-process
// queue (host prefix empty): one message whose "List" holds an entry
// {"HttpMethod","RelativePath","Handler"} per route. A refused append is
// logged as "Append message error, <error> \n"; start-up goes on.
void SendRouteList(const std::vector<platform::http::RouteInfo>& routes);

}  // namespace cmd::api
