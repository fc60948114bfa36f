/*
 * Prints five chosen blocks of the settings as labelled, indented JSON. The callback first loads
 * the settings into the runtime, then Render turns those in force into one string, which goes to
 * standard output in a single write.
 */
#include "cmd/config/config.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "common/global/settings_loader.h"
#include "platform/json/json.h"

namespace cmd::config {

namespace {
template <class T>
std::string block(const char* label, const T& record) {
  // Masking is asked for here, where each block passes through, so a block added to Render should
  // use this helper too or its secrets would be printed.
  const auto json = platform::record::to_json(record, {.mask_secrets = true});
  return std::string(label) + " " + platform::json::pretty(json, 3) + "\n";
}
}  // namespace

std::string Render(const common::global::Settings& s) {
  return block("application:", s.Application) + block("jwt:", s.Jwt) + block("database:", s.Databases) +
         block("gen:", s.Gen) + block("logger:", s.Logger);
}

CLI::App* Register(CLI::App& root, common::global::Runtime& runtime) {
  auto* c = root.add_subcommand("config", "Get Application config info");
  c->footer("Example: brandel config -c config/settings.yml");
  // The parser's target for the life of the command line: start-up's own.
  static std::string path = "config/settings.yml";
  c->add_option("-c,--config", path, "Start server with provided configuration file");
  c->callback([&runtime] {
    common::global::LoadSettings(runtime, path, {}, false);
    const std::string out = Render(*runtime.SettingsInForce());
    std::fwrite(out.data(), 1, out.size(), stdout);
  });
  return c;
}

}  // namespace cmd::config
