// The route trees of the applications: each entry mounts one tree on the
// engine held by the runtime registry. Filled at process start (jobs,
// tools, administration, in that order) and run once by `server`.
#pragma once

#include <functional>
#include <vector>

namespace cmd::api {

using RouterMount = std::function<void()>;

std::vector<RouterMount>& AppRouters();

}  // namespace cmd::api
