#include "platform/log/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/json/time.h"

namespace platform::log {

std::string Red(std::string_view text) { return "\x1b[0;0;31m" + std::string(text) + "\x1b[0m"; }
std::string Green(std::string_view text) { return "\x1b[0;0;32m" + std::string(text) + "\x1b[0m"; }

void Std(std::string_view message) {
  std::string line = record::local_now_text('/');
  line += ' ';
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void StdFatal(std::string_view message) {
  Std(message);
  std::fflush(stdout);
  std::exit(1);
}

std::expected<Level, std::string> ParseLevel(std::string_view text) {
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"trace", Level::kTrace}, {"debug", Level::kDebug}, {"info", Level::kInfo},
      {"warn", Level::kWarn},   {"error", Level::kError}, {"fatal", Level::kFatal}};
  for (auto [name, level] : kNames)
    if (text == name) return level;
  return std::unexpected("Unknown Level String: '" + std::string(text) + "', defaulting to InfoLevel");
}

namespace {
struct State {
  std::mutex mu;
  std::shared_ptr<spdlog::logger> logger;
  bool structured = false;
};
State& state() {
  // Never destroyed: queue consumers and other detached tasks may still log
  // while the process runs its exit handlers.
  static State& s = *new State;
  return s;
}
std::atomic<int> g_level{static_cast<int>(Level::kInfo)};

std::shared_ptr<spdlog::logger> current(bool* structured) {
  State& s = state();
  std::lock_guard lock(s.mu);
  if (!s.logger) {
    s.logger = std::make_shared<spdlog::logger>("brandel", std::make_shared<spdlog::sinks::stdout_sink_mt>());
    s.logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%^%l%$] %v");
    s.logger->set_level(spdlog::level::info);
  }
  if (structured) *structured = s.structured;
  return s.logger;
}

spdlog::level::level_enum to_spd(Level l) {
  switch (l) {
    case Level::kTrace: return spdlog::level::trace;
    case Level::kDebug: return spdlog::level::debug;
    case Level::kInfo: return spdlog::level::info;
    case Level::kWarn: return spdlog::level::warn;
    case Level::kError: return spdlog::level::err;
    case Level::kFatal: return spdlog::level::critical;
  }
  return spdlog::level::info;
}
}  // namespace

std::expected<void, std::string> Setup(const Options& o) {
  std::error_code ec;
  if (!o.path.empty()) {
    std::filesystem::create_directories(o.path, ec);
    if (ec) return std::unexpected("create dir error: " + ec.message());
  }
  std::shared_ptr<spdlog::sinks::sink> sink;
  if (o.output == "file") {
    try {
      const size_t bytes = o.cap ? static_cast<size_t>(o.cap) * 1024 : 1024 * 1024;
      sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          (std::filesystem::path(o.path.empty() ? "." : o.path) / "brandel.log").string(), bytes, 1000);
    } catch (const std::exception& e) {
      return std::unexpected(std::string("logger setup error: ") + e.what());
    }
  } else {
    sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  }
  auto level = ParseLevel(o.level);
  if (!level) return std::unexpected("get logger level error, " + level.error());

  auto logger = std::make_shared<spdlog::logger>("brandel", sink);
  const bool structured = o.type == "zap";
  logger->set_pattern(structured ? "ts=%Y-%m-%dT%H:%M:%S.%e%z level=%l msg=%v" : "%Y-%m-%d %H:%M:%S.%e [%^%l%$] %v");
  logger->set_level(to_spd(*level));
  logger->flush_on(spdlog::level::warn);
  State& s = state();
  std::lock_guard lock(s.mu);
  if (s.logger) s.logger->flush();
  s.logger = std::move(logger);
  s.structured = structured;
  g_level = static_cast<int>(*level);
  return {};
}

Level CurrentLevel() { return static_cast<Level>(g_level.load()); }

Logger Logger::With(std::string key, std::string value) const {
  Logger copy = *this;
  copy.fields_.emplace_back(std::move(key), std::move(value));
  return copy;
}

void Logger::Log(Level level, std::string_view message) const {
  if (static_cast<int>(level) < g_level.load(std::memory_order_relaxed)) return;
  bool structured = false;
  auto logger = current(&structured);
  std::string line(message);
  for (const auto& [k, v] : fields_) {
    line += structured ? " " : "\t";
    line += k;
    line += '=';
    line += v;
  }
  logger->log(to_spd(level), line);
  if (level == Level::kFatal) {
    logger->flush();
    std::exit(1);
  }
}

void Logger::Fatal(std::string_view m) const {
  Log(Level::kFatal, m);
  std::exit(1);  // Log already ended the process; this keeps [[noreturn]] honest
}

const Logger& Default() {
  static const Logger logger;
  return logger;
}

}  // namespace platform::log
