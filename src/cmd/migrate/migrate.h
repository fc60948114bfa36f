#pragma once
#include <CLI/CLI.hpp>
namespace cmd::migrate {
// `migrate`: console schema and seed data.
CLI::App* Register(CLI::App& root);
}  // namespace cmd::migrate
