#pragma once
#include "cmd/cli.h"
namespace cmd::app {
// `app`: creates the folder skeleton of a new application module.
CLI::App* Register(CLI::App& root);
}  // namespace cmd::app
