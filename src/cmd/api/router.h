// The router engine of the `server` command with its global chain.
#pragma once

#include <memory>
#include <vector>

#include "cmd/shared.h"
#include "platform/http/router.h"

namespace cmd::api {

// Takes the engine from the shared runtime registry (creating and
// registering a bare one when there is none) and installs the global chain
// on it: TlsHandler (with ssl.enable), Sentinel (over the shared limiter),
// RequestId, the request logger, then InitMiddleware's steps.
std::shared_ptr<platform::http::Engine> initRouter(Shared& shared);

// Mounts the route trees on the engine: jobs, tools, administration, then
// those of the modules the `app` command wrote (AppRouters).
void MountTrees(Shared& shared);

// Hands the registered routes to stream "api_check_queue" of `runtime`'s
// in-process queue (host prefix empty): one message whose "List" holds an
// entry {"HttpMethod","RelativePath","Handler"} per route. A refused append
// is logged as "Append message error, <error> \n"; start-up goes on.
void SendRouteList(common::global::Runtime& runtime, const std::vector<platform::http::RouteInfo>& routes);

}  // namespace cmd::api
