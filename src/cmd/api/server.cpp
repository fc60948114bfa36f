#include "cmd/api/server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "cmd/api/app_routers.h"
#include "cmd/api/banner.h"
#include "cmd/api/router.h"
#include "cmd/root.h"
#include "common/database/database.h"
#include "common/global/settings.h"
#include "common/global/settings_loader.h"
#include "common/storage/storage.h"
#include "platform/http/server.h"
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

// Read and write time limits when the settings give none: long enough for
// slow clients and uploads, short enough that idle or stalled connections
// do not pile up.
constexpr std::chrono::seconds kDefaultIoLimit{30};

std::chrono::milliseconds io_limit(int64_t seconds) {
  return seconds > 0 ? std::chrono::milliseconds(std::chrono::seconds(seconds))
                     : std::chrono::milliseconds(kDefaultIoLimit);
}

// The interrupt arrives on any thread; its handler only wakes the main
// thread through a pipe.
int g_interrupt_pipe[2] = {-1, -1};

void on_interrupt(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_interrupt_pipe[1], &byte, 1);
  errno = saved;
}

void catch_interrupt() {
  if (pipe2(g_interrupt_pipe, O_CLOEXEC) != 0) platform::log::StdFatal("pipe: cannot watch for the interrupt");
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

void wait_for_interrupt() {
  char byte;
  while (read(g_interrupt_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

// The job core's set-up runs here in a task of its own once it exists:
// the job-function table, then the scheduler over the console databases.
void StartJobTask() {}

void setup() {
  common::global::LoadSettings(flags().config, {common::database::Setup, common::storage::Setup}, true);
  // The log streams' consumers; until the administration models provide
  // them, stand-ins take the messages.
  common::storage::StartLogQueue();
  platform::log::Std("starting api server...");
}

void run() {
  catch_interrupt();
  const auto settings = common::global::CurrentSettings();
  if (settings->Application.Mode == "prod") platform::http::Engine::SetMode(platform::http::Mode::kRelease);

  auto engine = initRouter();
  for (const auto& mount : AppRouters()) mount();

  platform::http::ServerOptions options;
  options.address = settings->Application.Host + ":" + std::to_string(settings->Application.Port);
  options.read_timeout = io_limit(settings->Application.ReadTimeout);
  options.write_timeout = io_limit(settings->Application.WriterTimeout);
  // Routing and the chain's first steps run on the I/O thread; the rest on a worker.
  platform::http::Server server(
      options, [engine](platform::http::Context& c) { engine->Continue(c); },
      [engine](platform::http::Context& c) { return engine->Start(c); });

  StartJobTask();
  if (flags().api) SendRouteList(engine->Routes());

  const bool tls = settings->Ssl.Enable;
  const std::string cert = settings->Ssl.Pem, key = settings->Ssl.KeyStr;
  std::thread listener([&server, tls, cert, key] {
    auto served = tls ? server.ListenAndServeTLS(cert, key) : server.ListenAndServe();
    if (!served) {
      platform::log::Std("listen: " + served.error());
      platform::log::ExitProcess(1);
    }
  });
  listener.detach();

  PrintBanner(settings->Application.Port);

  wait_for_interrupt();
  std::cout << LocalTimeText() << " Shutdown Server ... \r\n" << std::flush;
  auto stopped = server.Shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  if (!stopped) {
    platform::log::Std("Server Shutdown:" + stopped.error());
    platform::log::ExitProcess(1);
  }
  platform::log::Std("Server exiting");
}
}  // namespace

CLI::App* Register(CLI::App& root) {
  auto* c = root.add_subcommand("server", "Start API server");
  c->footer("Example: brandel server -c config/settings.yml");
  c->add_option("-c,--config", flags().config, "Start server with provided configuration file");
  c->add_flag("-a,--api", flags().api, "Start server with check api data");
  c->callback([] {
    setup();
    run();
  });
  return c;
}

}  // namespace cmd::api
