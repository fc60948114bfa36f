#pragma once
#include <CLI/CLI.hpp>
namespace cmd::migrate {
// `migrate`: installs and updates the console database (schema, seed rows,
// applied versions), or with -g writes the skeleton of a new version.
CLI::App* Register(CLI::App& root);
}  // namespace cmd::migrate
