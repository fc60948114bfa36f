#pragma once
#include <CLI/CLI.hpp>
namespace cmd::api {
// `server`: the back end.
CLI::App* Register(CLI::App& root);
}  // namespace cmd::api
