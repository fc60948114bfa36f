// The route trees of modules the `app` command wrote: each module's start
// hook (cmd/api/<module>.cpp) adds its mount here at process start, and
// `server` runs each once, after the built-in trees, with the shared
// runtime registry.
#pragma once

#include <functional>
#include <vector>

#include "common/global/runtime.h"

namespace cmd::api {

using RouterMount = std::function<void(common::global::Runtime& runtime)>;

std::vector<RouterMount>& AppRouters();

}  // namespace cmd::api
