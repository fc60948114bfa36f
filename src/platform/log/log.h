// The loggers.
//  - The plain logger writes unlevelled lines on standard error, each after
//    the local date ("2026/12/16") and time; its fatal form ends the process.
//  - The levelled logger (trace .. fatal) writes through an `Output`, which
//    start-up makes and sets up from the settings and hands down; a
//    `Logger` handle of it carries fields (the request id) into every line.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result/result.h"

namespace platform::log {

// Text wrapped in the console colour sequences.
std::string Red(std::string_view text);
std::string Green(std::string_view text);

// Plain logger.
void Std(std::string_view message);

// `text` on standard output by the system alone, under no lock of the
// process's and past any output buffered in the process (a caller flushes
// first where that matters); lost where standard output takes nothing.
void StdoutWrite(std::string_view text);
// `line` and a line break in one such write: lines written at once by
// several threads never mix, and none waits for another (every writer of
// standard output here flushes its line at once, so nothing buffered is
// overtaken).
void StdoutLine(std::string_view line);
[[noreturn]] void StdFatal(std::string_view message);

// Ends the process with `status` from any thread: the standard streams are
// flushed (every levelled line is out already), exit handlers and static
// destructors are skipped
// (they would join or tear down threads that may be the caller itself).
[[noreturn]] void ExitProcess(int status);

// `text` made safe for one log line: line breaks, tabs, NUL, ESC and the other
// control bytes are written as \n, \r, \t or \xHH, so text a client sent
// cannot start a line of its own or drive a terminal. Colour sequences
// (ESC [ digits and ';' m) pass, since the loggers' own lines use them.
std::string EscapeControls(std::string_view text);

enum class Level { kTrace, kDebug, kInfo, kWarn, kError, kFatal };

// "trace" .. "fatal" (lower case only); anything else fails with
// "Unknown Level String: '<text>', defaulting to InfoLevel".
Result<Level> ParseLevel(std::string_view text);

struct Options {
  std::string type;  // "zap" selects the structured (key=value) line form
  std::string path;  // folder of log files
  std::string level;
  std::string output;          // "file": files under `path`; otherwise standard output
  unsigned long long cap = 0;  // kilobytes per file
};

class Output;

// The levelled logger's handle: where its lines go (an Output) and the
// fields it adds (the request id).
class Logger {
 public:
  // Lines go to the default output: standard output, plain form, level
  // info, as before any set-up.
  Logger();
  explicit Logger(std::shared_ptr<const Output> output);
  // A handle that adds key=value to every line it writes. On a handle
  // about to go (a chain of With calls) the fields move instead of copying.
  Logger With(std::string key, std::string value) const&;
  Logger With(std::string key, std::string value) &&;
  // The same output without this handle's fields.
  Logger Plain() const { return Logger(output_); }
  // Whether a line of `level` is written at all: fields that only such a
  // line carries need not be made otherwise.
  bool Enabled(Level level) const;
  // The level its output is set up with now.
  Level CurrentLevel() const;

  void Log(Level level, std::string_view message) const;
  void Trace(std::string_view m) const { Log(Level::kTrace, m); }
  void Debug(std::string_view m) const { Log(Level::kDebug, m); }
  void Info(std::string_view m) const { Log(Level::kInfo, m); }
  void Warn(std::string_view m) const { Log(Level::kWarn, m); }
  void Error(std::string_view m) const { Log(Level::kError, m); }
  [[noreturn]] void Fatal(std::string_view m) const;

 private:
  using Fields = std::vector<std::pair<std::string, std::string>>;
  std::shared_ptr<const Output> output_;
  // Never changed once shared: a handle is copied with every request and
  // every step it is handed to, and a copy costs no allocation.
  std::shared_ptr<const Fields> fields_;
};

// Where the levelled lines go, in which form, from which level: made by
// start-up (the runtime registry holds the server's), set up from the
// settings at each load; every Logger made from it writes through what is
// set up now. A test makes its own. Never ends while a Logger of it lives.
class Output : public std::enable_shared_from_this<Output> {
 public:
  // Standard output, plain form, level info, until Setup.
  Output();
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Applies the options. A failure is the text the caller reports ("create
  // dir error: ...", "logger setup error: ...", "get logger level error,
  // ...") and changes nothing.
  Result<void> Setup(const Options& options);
  Level CurrentLevel() const;
  // A handle of this output, with no fields.
  Logger Log() const { return Logger(shared_from_this()); }

 private:
  friend class Logger;
  struct Sink;
  void Write(Level level, const std::vector<std::pair<std::string, std::string>>& fields,
             std::string_view message) const;
  std::unique_ptr<Sink> sink_;
};

}  // namespace platform::log
