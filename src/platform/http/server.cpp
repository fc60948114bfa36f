#include "platform/http/server.h"

namespace platform::http {

struct Server::Impl {
  ServerOptions options;
  HandlerFn handler;
};

Server::Server(ServerOptions options, HandlerFn handler)
    : impl_(std::make_shared<Impl>(Impl{std::move(options), std::move(handler)})) {}
Server::~Server() = default;
std::expected<void, std::string> Server::ListenAndServe() { return std::unexpected("not available yet"); }
std::expected<void, std::string> Server::ListenAndServeTLS(const std::string&, const std::string&) {
  return std::unexpected("not available yet");
}
std::expected<void, std::string> Server::Shutdown(std::chrono::steady_clock::time_point) { return {}; }
std::uint16_t Server::Port() const { return 0; }
bool Server::Listening() const { return false; }

}  // namespace platform::http
