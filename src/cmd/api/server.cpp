#include "cmd/api/server.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/admin/game/game.h"
#include "app/admin/game/state/state.h"
#include "app/admin/models/sys_api.h"
#include "app/admin/models/sys_login_log.h"
#include "app/admin/models/sys_opera_log.h"
#include "app/jobs/jobs.h"
#include "cmd/api/banner.h"
#include "cmd/api/interrupt.h"
#include "cmd/api/router.h"
#include "cmd/root.h"
#include "common/database/database.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/global/settings_loader.h"
#include "common/middleware/middleware.h"
#include "common/storage/storage.h"
#include "platform/http/server.h"
#include "platform/log/log.h"
#include "platform/sql/row_writer.h"

namespace cmd::api {

namespace {
struct Flags {
  std::string config = "config/settings.yml";
  bool api = false;
};
// The command line's, parsed before the command runs and read while it
// starts: start-up's own.
Flags& flags() {
  static Flags f;
  return f;
}

// Read and write time limits when the settings give none: long enough for
// slow clients and uploads, short enough that idle or stalled connections
// do not pile up.
constexpr std::chrono::seconds kDefaultIoLimit{30};

std::chrono::milliseconds io_limit(int64_t seconds) {
  return seconds > 0 ? std::chrono::milliseconds(std::chrono::seconds(seconds))
                     : std::chrono::milliseconds(kDefaultIoLimit);
}

// The job core over the console databases, in a task of its own; returns
// when the job core is stopped (the server's stop ends it).
std::thread StartJobTask(Shared& shared) {
  return std::thread([&shared] { ::app::jobs::Setup(shared.jobs, shared.runtime.GetDb()); });
}

void setup(Shared& shared) {
  auto& runtime = shared.runtime;
  common::global::LoadSettings(
      runtime, flags().config,
      {[&runtime] { common::database::Setup(runtime); }, [&runtime] { common::storage::Setup(runtime); }}, true);
  auto consumer = [&runtime](auto save) {
    return [&runtime, save](const platform::queue::Message& m) { return save(runtime, m); };
  };
  runtime.SetOperateLogRows(common::middleware::NewOperateLogRows());
  runtime.SetSysOperaLogRows(::app::admin::models::NewSysOperaLogRows(runtime.Log()));
  common::storage::StartLogQueue(runtime, {.login_log = consumer(::app::admin::models::SaveLoginLog),
                                           .operate_log = consumer(::app::admin::models::SaveOperaLog),
                                           .api_check = consumer(::app::admin::models::SaveSysApi)});
  platform::log::Std("starting api server...");
}

void run(Shared& shared) {
  const auto settings = shared.runtime.SettingsInForce();

  auto engine = initRouter(shared);
  MountTrees(shared);

  platform::http::ServerOptions options;
  options.address = settings->Application.Host + ":" + std::to_string(settings->Application.Port);
  options.read_timeout = io_limit(settings->Application.ReadTimeout);
  options.write_timeout = io_limit(settings->Application.WriterTimeout);
  // Routing and the chain's first steps run on the I/O thread; the rest on a worker.
  platform::http::Server server(
      options, [engine](platform::http::Context& c) { engine->Continue(c); },
      [engine](platform::http::Context& c) { return engine->Start(c); });

  std::thread jobs = StartJobTask(shared);
  if (flags().api) SendRouteList(shared.runtime, engine->Routes());

  const bool tls = settings->Ssl.Enable;
  const std::string cert = settings->Ssl.Pem, key = settings->Ssl.KeyStr;
  // Joined once the server is shut down, which ends its serving (or has it
  // start nothing when it comes first), so the listener never outlives the
  // server it serves.
  std::thread listener([&server, tls, cert, key] {
    auto served = tls ? server.ListenAndServeTLS(cert, key) : server.ListenAndServe();
    if (!served) {
      platform::log::Std("listen: " + served.error().text);
      platform::log::ExitProcess(1);
    }
  });

  PrintBanner(settings->Application.Port);

  const Interrupt interrupt = WaitForInterrupt();
  platform::log::Std("interrupted: " + Describe(interrupt));
  std::cout << LocalTimeText() << " Shutdown Server ... \r\n" << std::flush;
  // Every part of the stop ends by this one deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  ::app::jobs::Stop(shared.jobs, deadline);
  auto stopped = server.Shutdown(deadline);
  listener.join();
  // No request runs any more, so every operation-log row and game-master
  // command has been handed over. Both go out side by side in what is left
  // of the five seconds: a console database that does not answer leaves
  // the commands their time, and a silent game side the rows theirs.
  std::thread commands([&shared, deadline] { ::app::admin::game::Stop(shared.game, deadline); });
  std::atomic<std::size_t> dropped_rows{0};
  std::thread operate_logs([&shared, &dropped_rows, deadline] {
    if (auto rows = shared.runtime.GetOperateLogRows()) dropped_rows += rows->Stop(deadline);
  });
  // The records still on the queue become rows first.
  common::storage::DrainLogStream(shared.runtime, common::storage::kOperateLogQueue, deadline);
  if (auto rows = shared.runtime.GetSysOperaLogRows()) dropped_rows += rows->Stop(deadline);
  operate_logs.join();
  if (dropped_rows > 0) platform::log::Std(std::to_string(dropped_rows) + " operation log rows dropped at shutdown");
  commands.join();
  jobs.join();
  if (!stopped) {
    platform::log::Std("Server Shutdown:" + stopped.error().text);
    platform::log::ExitProcess(1);
  }
  platform::log::Std("Server exiting");
}
}  // namespace

CLI::App* Register(CLI::App& root, Shared& shared) {
  auto* c = root.add_subcommand("server", "Start API server");
  c->footer("Example: brandel server -c config/settings.yml");
  c->add_option("-c,--config", flags().config, "Start server with provided configuration file");
  c->add_flag("-a,--api", flags().api, "Start server with check api data");
  // The interrupt is already blocked in every thread (see cmd::Execute).
  c->callback([&shared] {
    setup(shared);
    run(shared);
  });
  return c;
}

}  // namespace cmd::api
