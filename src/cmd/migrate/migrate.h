#pragma once
#include "cmd/cli.h"
#include "common/global/runtime.h"
namespace cmd::migrate {
// `migrate`: installs and updates the console database (schema, seed rows,
// applied versions) set up in `runtime`, or with -g writes the skeleton of
// a new version.
CLI::App* Register(CLI::App& root, common::global::Runtime& runtime);
}  // namespace cmd::migrate
