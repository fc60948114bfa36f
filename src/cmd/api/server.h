#pragma once
#include "cmd/cli.h"
#include "cmd/shared.h"
namespace cmd::api {
// `server`: the back end, serving with `shared`.
CLI::App* Register(CLI::App& root, Shared& shared);
}  // namespace cmd::api
