#include "cmd/api/server.h"

#include "cmd/root.h"
#include "common/database/database.h"
#include "common/global/settings_loader.h"
#include "common/storage/storage.h"
#include "platform/log/log.h"

namespace cmd::api {

namespace {
struct Flags {
  std::string config = "config/settings.yml";
  bool api = false;
};
Flags& flags() {
  static Flags f;
  return f;
}

void setup() {
  common::global::LoadSettings(flags().config, {common::database::Setup, common::storage::Setup}, true);
  // The three log streams' consumers and the in-process queue's run task
  // are started here once the queue exists.
  platform::log::Std("starting api server...");
}

void run() {
  // The router, the route trees, the listener and the banner come next.
}
}  // namespace

CLI::App* Register(CLI::App& root) {
  auto* c = root.add_subcommand("server", "Start API server");
  c->footer("Example: brandel server -c config/settings.yml");
  c->add_option("-c,--config", flags().config, "Start server with provided configuration file");
  c->add_flag("-a,--api", flags().api, "Start server with check api data");
  c->preparse_callback([](size_t) {});
  c->callback([] {
    setup();
    run();
  });
  return c;
}

}  // namespace cmd::api
