// A console database handle: connection pools over one data source and its
// read/write splitting entries, the SQL log, and transactions. Handles are
// shared: a request keeps the handle it took for as long as it runs, so a
// settings reload that replaces the handle never pulls it from under a
// request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"
#include "platform/sql/data_source.h"
#include "platform/sql/dialect.h"
#include "platform/sql/error.h"
#include "platform/sql/executor.h"

namespace platform::sql {

// What the SQL log writes: every statement (kInfo), slow statements and
// warnings (kWarn), failed statements (kError), nothing (kSilent).
enum class LogLevel { kSilent, kError, kWarn, kInfo };
// trace, debug, info -> kInfo; warn -> kWarn; error, fatal -> kError.
LogLevel LogLevelFor(platform::log::Level level);

struct PoolLimits {
  int64_t max_open = 0;                   // most open connections; 0: no limit
  int64_t max_idle = 0;                   // most idle connections kept; 0: none
  std::chrono::seconds max_idle_time{0};  // 0: no limit
  std::chrono::seconds max_life_time{0};  // 0: no limit
};

// One read/write splitting entry: writes go to one of `sources`, reads to
// one of `replicas` (the sources when there are none), for the tables named
// (every table when empty). "random" picks at random; so does any other
// policy name, which falls back to the default choice.
struct ResolverEntry {
  std::vector<std::string> sources;
  std::vector<std::string> replicas;
  std::string policy;
  std::vector<std::string> tables;
};

struct OpenOptions {
  Dialect dialect = Dialect::kMysql;
  std::string source;
  // Given field by field instead of `source` (which is then not read): no
  // value can be taken for a separator or an option of a source text.
  std::optional<DataSource> data_source;
  // false: no connection is made before the first statement, so a pool to a
  // server that is down opens, and the first statement reports the failure.
  bool check_connection = true;
  std::vector<ResolverEntry> resolver;
  PoolLimits limits;  // applied to every pool of the handle
  LogLevel log_level = LogLevel::kWarn;
  std::chrono::milliseconds slow_threshold{1000};
  // What the SQL log writes through when an operation names no logger.
  platform::log::Logger log;
};

class Database final : public Executor {
 public:
  // Opens the pools and, unless told otherwise, checks one connection of each.
  static Result<std::shared_ptr<Database>> Open(const OpenOptions& options);
  ~Database() override;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Dialect dialect() const override;
  const platform::log::Logger& OwnLog() const override;
  Result<int64_t> Run(const Statement& st, Access access, std::string_view table, const RowSink* on_row,
                      const platform::log::Logger& log) override;
  Result<int64_t> RunInsert(const Statement& st, std::string_view table, bool want_key,
                            const platform::log::Logger& log) override;

  // Runs `body` on one write connection inside a transaction: committed when
  // `body` succeeds, rolled back when it fails or throws. With
  // `log_every_statement` the SQL log writes each of its statements, whatever
  // the handle's log level.
  Result<void> Transaction(const std::function<Result<void>(Executor&)>& body,
                           const platform::log::Logger& log = HandleLog(), bool log_every_statement = false);

  // Open and idle connections of the main pool.
  struct PoolStats {
    int64_t open = 0;
    int64_t idle = 0;
  };
  PoolStats MainPoolStats() const;

  struct Impl;

 private:
  explicit Database(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::sql
