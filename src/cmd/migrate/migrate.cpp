#include "cmd/migrate/migrate.h"

#include "platform/log/log.h"

namespace cmd::migrate {

CLI::App* Register(CLI::App& root) {
  auto* c = root.add_subcommand("migrate", "Initialize the database");
  c->footer("Example: brandel migrate -c config/settings.yml");
  static std::string path = "config/settings.yml";
  c->add_option("-c,--config", path, "Start server with provided configuration file");
  c->callback([] { platform::log::StdFatal("migrate: the console migrations are not available in this build"); });
  return c;
}

}  // namespace cmd::migrate
