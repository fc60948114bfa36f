#include "platform/log/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/json/json.h"
#include "platform/json/time.h"

namespace platform::log {

std::string Red(std::string_view text) { return "\x1b[0;0;31m" + std::string(text) + "\x1b[0m"; }
std::string Green(std::string_view text) { return "\x1b[0;0;32m" + std::string(text) + "\x1b[0m"; }

namespace {
// Length of a colour sequence starting at text[i] (ESC already seen), or 0.
size_t colour_sequence(std::string_view text, size_t i) {
  size_t j = i + 1;
  if (j >= text.size() || text[j] != '[') return 0;
  for (++j; j < text.size(); ++j) {
    const char c = text[j];
    if (c == 'm') return j - i + 1;
    if (!(c >= '0' && c <= '9') && c != ';') return 0;
  }
  return 0;
}
}  // namespace

std::string EscapeControls(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto plain = [](unsigned char c) { return c >= 0x20 && c != 0x7f; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Runs of plain text, nearly all of every line, go over in one copy.
    size_t end = i;
    while (end < text.size() && plain(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text.substr(i, end - i));
    if (end == text.size()) break;
    i = end;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      if (size_t n = colour_sequence(text, i)) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    // A log line is read by people and terminals, not parsed as JSON: it
    // takes JSON's short forms only for the three breaks everyone reads.
    if (c == '\n' || c == '\r' || c == '\t')
      out += platform::json::short_escape(c);
    else
      out += "\\x", out += hex[c >> 4], out += hex[c & 15];
    ++i;
  }
  return out;
}

void Std(std::string_view message) {
  // One trailing line break is the line's own end; any other is escaped.
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line = record::local_now_text('/');
  line += ' ';
  line += EscapeControls(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void StdoutWrite(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: the text is lost, as with stdio
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void StdoutLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text += line;
  text += '\n';
  StdoutWrite(text);
}

void StdFatal(std::string_view message) {
  Std(message);
  ExitProcess(1);
}

Result<Level> ParseLevel(std::string_view text) {
  static constexpr std::pair<std::string_view, Level> kNames[] = {{"trace", Level::kTrace}, {"debug", Level::kDebug},
                                                                  {"info", Level::kInfo},   {"warn", Level::kWarn},
                                                                  {"error", Level::kError}, {"fatal", Level::kFatal}};
  for (auto [name, level] : kNames)
    if (text == name) return level;
  return std::unexpected("Unknown Level String: '" + std::string(text) + "', defaulting to InfoLevel");
}

namespace {
spdlog::level::level_enum to_spd(Level l) {
  switch (l) {
    case Level::kTrace:
      return spdlog::level::trace;
    case Level::kDebug:
      return spdlog::level::debug;
    case Level::kInfo:
      return spdlog::level::info;
    case Level::kWarn:
      return spdlog::level::warn;
    case Level::kError:
      return spdlog::level::err;
    case Level::kFatal:
      return spdlog::level::critical;
  }
  return spdlog::level::info;
}

std::shared_ptr<spdlog::logger> plain_stdout() {
  auto logger = std::make_shared<spdlog::logger>("brandel", std::make_shared<spdlog::sinks::stdout_sink_mt>());
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%^%l%$] %v");
  logger->set_level(spdlog::level::info);
  return logger;
}

// The output of a Logger made without one: never set up, so it never changes.
const std::shared_ptr<const Output>& default_output() {
  // Never destroyed: detached tasks may still log while the process runs
  // its exit handlers.
  static const auto& output = *new std::shared_ptr<const Output>(std::make_shared<Output>());
  return output;
}
}  // namespace

struct Output::Sink {
  mutable std::mutex mu;
  std::shared_ptr<spdlog::logger> logger = plain_stdout();
  bool structured = false;
  std::atomic<int> level{static_cast<int>(Level::kInfo)};
};

Output::Output() : sink_(std::make_unique<Sink>()) {}

Output::~Output() {
  if (sink_->logger) sink_->logger->flush();
}

Result<void> Output::Setup(const Options& o) {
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
  if (!level) return std::unexpected("get logger level error, " + level.error().text);

  auto logger = std::make_shared<spdlog::logger>("brandel", sink);
  const bool structured = o.type == "zap";
  logger->set_pattern(structured ? "ts=%Y-%m-%dT%H:%M:%S.%e%z level=%l msg=%v" : "%Y-%m-%d %H:%M:%S.%e [%^%l%$] %v");
  logger->set_level(to_spd(*level));
  // Every line is handed to the file or stream at once: a crash or a
  // termination signal must not lose what was logged before it.
  logger->flush_on(spdlog::level::trace);
  std::lock_guard lock(sink_->mu);
  sink_->logger->flush();
  sink_->logger = std::move(logger);
  sink_->structured = structured;
  sink_->level = static_cast<int>(*level);
  return {};
}

Level Output::CurrentLevel() const { return static_cast<Level>(sink_->level.load(std::memory_order_relaxed)); }

void Output::Write(Level level, const std::vector<std::pair<std::string, std::string>>& fields,
                   std::string_view message) const {
  std::shared_ptr<spdlog::logger> logger;
  bool structured = false;
  {
    std::lock_guard lock(sink_->mu);
    logger = sink_->logger;
    structured = sink_->structured;
  }
  std::string line = EscapeControls(message);
  for (const auto& [k, v] : fields) {
    line += structured ? " " : "\t";
    line += EscapeControls(k);
    line += '=';
    line += EscapeControls(v);
  }
  logger->log(to_spd(level), line);
  // A fatal line ends the process, which skips the destructors: the line
  // must be out before.
  if (level == Level::kFatal) logger->flush();
}

Logger::Logger() : output_(default_output()) {}

Logger::Logger(std::shared_ptr<const Output> output) : output_(output ? std::move(output) : default_output()) {}

Logger Logger::With(std::string key, std::string value) const& {
  auto fields = fields_ ? std::make_shared<Fields>(*fields_) : std::make_shared<Fields>();
  fields->emplace_back(std::move(key), std::move(value));
  Logger copy(output_);
  copy.fields_ = std::move(fields);
  return copy;
}

Logger Logger::With(std::string key, std::string value) && {
  // The fields are shared with the copies made of this handle: they are
  // taken over only when this handle holds them alone.
  if (fields_ && fields_.use_count() == 1) {
    auto fields = std::const_pointer_cast<Fields>(std::move(fields_));
    fields->emplace_back(std::move(key), std::move(value));
    fields_ = std::move(fields);
    return std::move(*this);
  }
  return std::as_const(*this).With(std::move(key), std::move(value));
}

bool Logger::Enabled(Level level) const { return level >= output_->CurrentLevel(); }

Level Logger::CurrentLevel() const { return output_->CurrentLevel(); }

void Logger::Log(Level level, std::string_view message) const {
  if (!Enabled(level)) return;
  static const Fields none;
  output_->Write(level, fields_ ? *fields_ : none, message);
  if (level == Level::kFatal) ExitProcess(1);
}

void Logger::Fatal(std::string_view m) const {
  Log(Level::kFatal, m);
  ExitProcess(1);  // Log already ended the process; this keeps [[noreturn]] honest
}

void ExitProcess(int status) {
  // The levelled lines are out already: every output set up flushes each
  // line, and the default one writes to standard output.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace platform::log
