#include "platform/sql/database.h"

#include <soci/mysql/soci-mysql.h>
#include <soci/odbc/soci-odbc.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <set>

#include "platform/socket/socket.h"
#include "platform/sql/data_source.h"

namespace platform::sql {

LogLevel LogLevelFor(platform::log::Level level) {
  using L = platform::log::Level;
  switch (level) {
    case L::kTrace:
    case L::kDebug:
    case L::kInfo:
      return LogLevel::kInfo;
    case L::kWarn:
      return LogLevel::kWarn;
    case L::kError:
    case L::kFatal:
      return LogLevel::kError;
  }
  return LogLevel::kWarn;
}

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- connect strings

// SOCI's MySQL backend reads key=value pairs; a quoted value keeps blanks,
// and a backslash takes the next character as it is.
std::string mysql_value(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// libpq's keyword form: single quotes, backslash before ' and \.
std::string pg_value(std::string_view v) { return mysql_value(v); }

// ODBC attribute values in braces, a closing brace doubled.
std::string odbc_value(std::string_view v) {
  std::string out = "{";
  for (char c : v) {
    out.push_back(c);
    if (c == '}') out.push_back('}');
  }
  out.push_back('}');
  return out;
}

std::string connect_string(const DataSource& ds) {
  std::string s;
  auto add = [&](std::string_view key, const std::string& value) {
    if (!s.empty()) s += ds.dialect == Dialect::kSqlServer ? ";" : " ";
    s += key;
    s += '=';
    s += value;
  };
  switch (ds.dialect) {
    case Dialect::kMysql:
      if (!ds.unix_socket.empty())
        add("unix_socket", mysql_value(ds.unix_socket));
      else
        add("host", mysql_value(ds.host));
      if (ds.port) add("port", std::to_string(ds.port));
      if (!ds.user.empty()) add("user", mysql_value(ds.user));
      if (!ds.password.empty()) add("password", mysql_value(ds.password));
      if (!ds.database.empty()) add("db", mysql_value(ds.database));
      if (!ds.charset.empty()) add("charset", mysql_value(ds.charset));
      if (ds.connect_timeout_seconds) add("connect_timeout", std::to_string(ds.connect_timeout_seconds));
      if (ds.read_timeout_seconds) add("read_timeout", std::to_string(ds.read_timeout_seconds));
      if (ds.write_timeout_seconds) add("write_timeout", std::to_string(ds.write_timeout_seconds));
      break;
    case Dialect::kPostgres:
      if (!ds.unix_socket.empty())
        add("host", pg_value(ds.unix_socket));
      else if (!ds.host.empty())
        add("host", pg_value(ds.host));
      if (ds.port) add("port", std::to_string(ds.port));
      if (!ds.user.empty()) add("user", pg_value(ds.user));
      if (!ds.password.empty()) add("password", pg_value(ds.password));
      if (!ds.database.empty()) add("dbname", pg_value(ds.database));
      if (ds.connect_timeout_seconds) add("connect_timeout", std::to_string(ds.connect_timeout_seconds));
      for (const auto& [k, v] : ds.options) {
        // A keyword is a word; anything else could not be a libpq keyword.
        bool word = !k.empty();
        for (char c : k) word = word && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (word) add(k, pg_value(v));
      }
      break;
    case Dialect::kSqlServer:
      add("DRIVER", "{FreeTDS}");
      add("SERVER", odbc_value(ds.host));
      add("PORT", std::to_string(ds.port));
      add("UID", odbc_value(ds.user));
      add("PWD", odbc_value(ds.password));
      if (!ds.database.empty()) add("DATABASE", odbc_value(ds.database));
      add("TDS_Version", "7.4");
      add("ClientCharset", "UTF-8");
      break;
  }
  return s;
}

// A client library may echo parts of what it was given; the password must
// never leave this file in a message.
std::string scrub(std::string message, const std::string& password) {
  if (password.size() < 3) return message;
  for (size_t at = message.find(password); at != std::string::npos; at = message.find(password, at))
    message.replace(at, password.size(), "******");
  return message;
}

// The library's message on one line, as a log line holds it: PostgreSQL
// puts the statement ("LINE 1: ...") and its details on lines of their own,
// which are joined by "; "; the line that only marks a position under the
// statement ("   ^") means nothing on one line and is left out.
std::string one_line(std::string_view message) {
  std::string out;
  while (!message.empty()) {
    const size_t end = message.find('\n');
    std::string_view line = message.substr(0, end);
    message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" ^") == std::string_view::npos) continue;
    if (!out.empty()) {
      out += "; ";
      line.remove_prefix(line.find_first_not_of(' '));
    }
    out += line;
  }
  return out;
}

// A failed statement (or transaction step) as an error value: the library's
// message on one line, the password scrubbed out.
Error statement_error(const std::exception& e, const std::string& password) {
  const auto* se = dynamic_cast<const soci::soci_error*>(&e);
  return Error{Error::Kind::kStatement, scrub(one_line(se ? se->get_error_message() : e.what()), password),
               se && se->get_error_category() == soci::soci_error::connection_error};
}

Result<std::unique_ptr<soci::session>> connect(const DataSource& ds) {
  try {
    const soci::backend_factory* factory = ds.dialect == Dialect::kMysql      ? soci::factory_mysql()
                                           : ds.dialect == Dialect::kPostgres ? soci::factory_postgresql()
                                                                              : soci::factory_odbc();
    soci::connection_parameters params(*factory, connect_string(ds));
    if (ds.dialect == Dialect::kSqlServer) params.set_option(soci::odbc_option_driver_complete, "0");
    return std::make_unique<soci::session>(params);
  } catch (const soci::soci_error& e) {
    return std::unexpected(Error{Error::Kind::kConnect, scrub(e.get_error_message(), ds.password),
                                 e.get_error_category() == soci::soci_error::connection_error});
  } catch (const std::exception& e) {
    return std::unexpected(Error{Error::Kind::kConnect, scrub(e.what(), ds.password)});
  }
}

// ---------------------------------------------------------------- pool

// The socket under a session, or -1 where the library does not show it
// (ODBC) or holds none.
int socket_of(soci::session& session, Dialect dialect) {
  switch (dialect) {
    case Dialect::kMysql:
      return static_cast<int>(
          mysql_get_socket(static_cast<soci::mysql_session_backend*>(session.get_backend())->conn_));
    case Dialect::kPostgres:
      return PQsocket(static_cast<soci::postgresql_session_backend*>(session.get_backend())->conn_);
    case Dialect::kSqlServer:
      return -1;
  }
  return -1;
}

// False when the server closed an idle connection (a restart, its idle
// timeout, KILL) or sent what nobody asked for (PostgreSQL's notice that it
// terminates the connection); looks without waiting. Lent out, such a
// connection would fail the request's statement. ODBC shows no socket, so
// its connections are taken on trust.
bool still_open(soci::session& session, Dialect dialect) {
  if (dialect == Dialect::kSqlServer) return true;
  return platform::socket::IdleAndOpen(socket_of(session, dialect));
}

struct Conn {
  std::unique_ptr<soci::session> session;
  Clock::time_point opened;
  Clock::time_point idle_since;
};

class Pool {
 public:
  Pool(DataSource ds, PoolLimits limits) : ds_(std::move(ds)), limits_(limits) {}

  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(std::move(o.conn_)), broken_(o.broken_) { o.pool_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (pool_ && conn_) pool_->release(std::move(conn_), broken_);
    }
    soci::session& session() { return *conn_->session; }
    void MarkBroken() { broken_ = true; }

   private:
    Pool* pool_;
    std::unique_ptr<Conn> conn_;
    bool broken_ = false;
  };

  Result<Lease> Acquire() {
    std::vector<std::unique_ptr<Conn>> expired_conns;  // declared first: closed after the lock is released
    std::unique_lock lock(mu_);
    while (true) {
      prune_locked(Clock::now(), expired_conns);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        if (still_open(*c->session, ds_.dialect)) return Lease(this, std::move(c));
        c.reset();  // closed outside the lock; the next idle one or a new one takes its place
        lock.lock();
        --open_;
        continue;
      }
      if (limits_.max_open <= 0 || open_ < limits_.max_open) break;
      cv_.wait(lock);
    }
    ++open_;  // counted while connecting, so the limit holds under a burst
    lock.unlock();
    auto s = connect(ds_);
    if (!s) {
      lock.lock();
      --open_;
      cv_.notify_one();
      return std::unexpected(s.error());
    }
    auto c = std::make_unique<Conn>();
    c->session = std::move(*s);
    c->opened = Clock::now();
    return Lease(this, std::move(c));
  }

  Database::PoolStats Stats() const {
    std::lock_guard lock(mu_);
    return {open_, static_cast<int64_t>(idle_.size())};
  }

  const std::string& password() const { return ds_.password; }

 private:
  bool expired(const Conn& c, Clock::time_point now) const {
    if (limits_.max_life_time.count() > 0 && now - c.opened >= limits_.max_life_time) return true;
    return limits_.max_idle_time.count() > 0 && now - c.idle_since >= limits_.max_idle_time;
  }

  // Moves expired idle connections to `out`, for the caller to close once
  // the lock is released: closing talks to the server.
  void prune_locked(Clock::time_point now, std::vector<std::unique_ptr<Conn>>& out) {
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (expired(**it, now)) {
        out.push_back(std::move(*it));
        it = idle_.erase(it);
        --open_;
      } else {
        ++it;
      }
    }
  }

  void release(std::unique_ptr<Conn> c, bool broken) {
    std::unique_ptr<Conn> closing;  // closed outside the lock
    std::vector<std::unique_ptr<Conn>> expired_conns;
    {
      std::lock_guard lock(mu_);
      const auto now = Clock::now();
      c->idle_since = now;
      if (broken || expired(*c, now) || static_cast<int64_t>(idle_.size()) >= limits_.max_idle) {
        closing = std::move(c);
        --open_;
      } else {
        idle_.push_back(std::move(c));
      }
      prune_locked(now, expired_conns);
    }
    cv_.notify_one();
  }

  DataSource ds_;
  PoolLimits limits_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Conn>> idle_;
  int64_t open_ = 0;
};

// ---------------------------------------------------------------- rows

std::tm to_tm(const Time& t) {
  std::time_t secs = static_cast<std::time_t>(t.unix_seconds());
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

class SociRow final : public Row {
 public:
  explicit SociRow(const soci::row& r) : r_(r) {}
  std::size_t size() const override { return r_.size(); }
  bool IsNull(std::size_t i) const override { return r_.get_indicator(i) == soci::i_null; }

  int64_t Int(std::size_t i) const override {
    switch (type(i)) {
      case soci::dt_integer:
        return r_.get<int>(i);
      case soci::dt_long_long:
        return r_.get<long long>(i);
      case soci::dt_unsigned_long_long:
        return static_cast<int64_t>(r_.get<unsigned long long>(i));
      case soci::dt_double:
        return static_cast<int64_t>(r_.get<double>(i));
      case soci::dt_date:
        return TimeAt(i).unix_seconds();
      case soci::dt_string: {
        const std::string s = r_.get<std::string>(i);
        if (s == "t" || s == "true") return 1;
        return std::strtoll(s.c_str(), nullptr, 10);
      }
      default:
        return 0;
    }
  }
  uint64_t Uint(std::size_t i) const override {
    switch (type(i)) {
      case soci::dt_unsigned_long_long:
        return r_.get<unsigned long long>(i);
      case soci::dt_string:
        return std::strtoull(r_.get<std::string>(i).c_str(), nullptr, 10);
      default:
        return static_cast<uint64_t>(Int(i));
    }
  }
  double Double(std::size_t i) const override {
    switch (type(i)) {
      case soci::dt_double:
        return r_.get<double>(i);
      case soci::dt_string:
        return std::strtod(r_.get<std::string>(i).c_str(), nullptr);
      default:
        return static_cast<double>(Int(i));
    }
  }
  std::string Text(std::size_t i) const override {
    switch (type(i)) {
      case soci::dt_string:
      case soci::dt_xml:
        return r_.get<std::string>(i);
      case soci::dt_integer:
        return std::to_string(r_.get<int>(i));
      case soci::dt_long_long:
        return std::to_string(r_.get<long long>(i));
      case soci::dt_unsigned_long_long:
        return std::to_string(r_.get<unsigned long long>(i));
      case soci::dt_double: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", r_.get<double>(i));
        return buf;
      }
      case soci::dt_date:
        return TimeAt(i).to_sql();
      default:
        return {};
    }
  }
  Time TimeAt(std::size_t i) const override {
    switch (type(i)) {
      case soci::dt_date: {
        std::tm tm = r_.get<std::tm>(i);
        tm.tm_isdst = -1;
        return Time::from_unix(static_cast<int64_t>(std::mktime(&tm)));
      }
      case soci::dt_string:
        return Time::parse(r_.get<std::string>(i)).value_or(Time{});
      default:
        return Time{};
    }
  }

 private:
  soci::data_type type(std::size_t i) const { return r_.get_properties(i).get_data_type(); }
  const soci::row& r_;
};

// ---------------------------------------------------------------- running

struct Holder {
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  std::string s;
  std::tm t{};
  soci::indicator ind = soci::i_ok;
};

void bind_params(soci::statement& stmt, const std::vector<Value>& params, std::vector<Holder>& holders) {
  holders.resize(params.size());  // sized once: the library keeps their addresses
  for (size_t k = 0; k < params.size(); ++k) {
    Holder& h = holders[k];
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            h.ind = soci::i_null;
            stmt.exchange(soci::use(h.s, h.ind));
          } else if constexpr (std::is_same_v<V, bool>) {
            h.i = v ? 1 : 0;
            stmt.exchange(soci::use(h.i));
          } else if constexpr (std::is_same_v<V, int64_t>) {
            h.i = v;
            stmt.exchange(soci::use(h.i));
          } else if constexpr (std::is_same_v<V, uint64_t>) {
            h.u = v;
            stmt.exchange(soci::use(h.u));
          } else if constexpr (std::is_same_v<V, double>) {
            h.d = v;
            stmt.exchange(soci::use(h.d));
          } else if constexpr (std::is_same_v<V, std::string>) {
            // Bound where it is: the values outlive the statement.
            stmt.exchange(soci::use(v));
          } else if constexpr (std::is_same_v<V, Time>) {
            if (v.is_zero()) {
              h.ind = soci::i_null;
              stmt.exchange(soci::use(h.t, h.ind));
            } else {
              h.t = to_tm(v);
              stmt.exchange(soci::use(h.t));
            }
          }
        },
        params[k]);
  }
}

struct LogSettings {
  Dialect dialect;
  LogLevel level;
  std::chrono::milliseconds slow;
  platform::log::Logger own;  // when the operation names no logger
  const platform::log::Logger& chosen(const platform::log::Logger& log) const {
    return &log == &HandleLog() ? own : log;
  }
};

void log_statement(const LogSettings& ls, const platform::log::Logger& given, const Statement& st, Clock::duration took,
                   int64_t rows, const Error* error) {
  const platform::log::Logger& log = ls.chosen(given);
  const bool slow = took >= ls.slow;
  if (error) {
    if (ls.level < LogLevel::kError) return;
  } else if (slow) {
    if (ls.level < LogLevel::kWarn) return;
  } else if (ls.level < LogLevel::kInfo) {
    return;
  }
  char timing[64];
  std::snprintf(timing, sizeof timing, "[%.3fms] ", std::chrono::duration<double, std::milli>(took).count());
  std::string rows_text = error ? "[rows:-] " : "[rows:" + std::to_string(rows) + "] ";
  // The statement with its placeholders: the values stay out of the log.
  const std::string text = RenderPlaceholders(st.sql, ls.dialect, PlaceholderStyle::kNative);
  if (error) {
    log.Error("[sql] " + platform::log::Red(error->message) + " " + timing + rows_text + text);
  } else if (slow) {
    const auto ms = ls.slow.count();
    const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms";
    log.Warn("[sql] " + platform::log::Red("SLOW SQL >= " + limit) + " " + timing + rows_text + text);
  } else {
    log.Info("[sql] " + platform::log::Green(timing) + rows_text + text);
  }
}

// Runs one statement on one connection. `broken` is set when the
// connection died under it.
Result<int64_t> run_on(soci::session& session, const LogSettings& ls, const Statement& st, const RowSink* on_row,
                       bool want_insert_key, std::string_view table, const platform::log::Logger& log,
                       const std::string& password, bool& broken) {
  const auto start = Clock::now();
  int64_t rows = 0;
  try {
    soci::statement stmt(session);
    std::vector<Holder> holders;
    soci::row row;
    if (on_row) stmt.exchange(soci::into(row));
    bind_params(stmt, st.params, holders);
    stmt.alloc();
    stmt.prepare(RenderPlaceholders(st.sql, ls.dialect, PlaceholderStyle::kSoci));
    stmt.define_and_bind();
    if (on_row) {
      bool got = stmt.execute(true);
      SociRow view(row);
      while (got) {
        ++rows;
        (*on_row)(view);
        got = stmt.fetch();
      }
    } else {
      stmt.execute(true);
      rows = stmt.get_affected_rows();
      if (want_insert_key) {
        long long id = 0;
        if (!session.get_last_insert_id(std::string(table), id))
          throw soci::soci_error("the new key could not be read");
        rows = id;
      }
    }
  } catch (const std::exception& e) {
    Error err = statement_error(e, password);
    broken = !session.is_connected();
    err.lost = err.lost || broken;
    log_statement(ls, log, st, Clock::now() - start, 0, &err);
    return std::unexpected(std::move(err));
  }
  log_statement(ls, log, st, Clock::now() - start, want_insert_key ? 1 : rows, nullptr);
  return rows;
}

Result<int64_t> run_insert_on(soci::session& session, const LogSettings& ls, const Statement& st,
                              std::string_view table, bool want_key, const platform::log::Logger& log,
                              const std::string& password, bool& broken) {
  if (!want_key) return run_on(session, ls, st, nullptr, false, table, log, password, broken);
  if (ls.dialect == Dialect::kMysql) return run_on(session, ls, st, nullptr, true, table, log, password, broken);
  // postgres RETURNING and sqlserver OUTPUT give the key as a result row.
  int64_t key = 0;
  RowSink sink = [&key](const Row& row) { key = row.Int(0); };
  auto n = run_on(session, ls, st, &sink, false, table, log, password, broken);
  if (!n) return n;
  return key;
}

std::mt19937_64& rng() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return gen;
}

}  // namespace

// ---------------------------------------------------------------- Database

struct Database::Impl {
  struct Entry {
    std::vector<std::unique_ptr<Pool>> sources, replicas;
    std::set<std::string> tables;
  };
  LogSettings log;
  std::unique_ptr<Pool> main;
  std::vector<Entry> entries;

  Pool& pick_from(std::vector<std::unique_ptr<Pool>>& pools) {
    if (pools.size() == 1) return *pools.front();
    std::uniform_int_distribution<size_t> d(0, pools.size() - 1);
    return *pools[d(rng())];
  }

  Pool& pick(Access access, std::string_view table) {
    Entry* chosen = nullptr;
    for (auto& e : entries)
      if (!table.empty() && e.tables.count(std::string(table))) {
        chosen = &e;
        break;
      }
    if (!chosen)
      for (auto& e : entries)
        if (e.tables.empty()) {
          chosen = &e;
          break;
        }
    if (!chosen) return *main;
    if (access == Access::kRead && !chosen->replicas.empty()) return pick_from(chosen->replicas);
    if (!chosen->sources.empty()) return pick_from(chosen->sources);
    return *main;
  }
};

namespace {
// A transaction: every statement on the one connection it holds.
class TxExecutor final : public Executor {
 public:
  TxExecutor(soci::session& s, const LogSettings& ls, const std::string& password)
      : session_(s), ls_(ls), password_(password) {}
  Dialect dialect() const override { return ls_.dialect; }
  const platform::log::Logger& OwnLog() const override { return ls_.own; }
  Result<int64_t> Run(const Statement& st, Access, std::string_view table, const RowSink* on_row,
                      const platform::log::Logger& log) override {
    return run_on(session_, ls_, st, on_row, false, table, log, password_, broken);
  }
  Result<int64_t> RunInsert(const Statement& st, std::string_view table, bool want_key,
                            const platform::log::Logger& log) override {
    return run_insert_on(session_, ls_, st, table, want_key, log, password_, broken);
  }
  bool broken = false;

 private:
  soci::session& session_;
  const LogSettings& ls_;
  const std::string& password_;
};

Result<std::unique_ptr<Pool>> open_pool(DataSource ds, const PoolLimits& limits, bool check) {
  auto pool = std::make_unique<Pool>(std::move(ds), limits);
  if (!check) return pool;
  // The checked connection stays as the first idle one.
  auto lease = pool->Acquire();
  if (!lease) return std::unexpected(lease.error());
  return pool;
}

Result<std::unique_ptr<Pool>> open_pool(Dialect dialect, const std::string& source, const PoolLimits& limits,
                                        bool check) {
  auto ds = ParseDataSource(dialect, source);
  if (!ds) return std::unexpected(Error{Error::Kind::kConnect, ds.error().text});
  return open_pool(std::move(*ds), limits, check);
}
}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() = default;

Result<std::shared_ptr<Database>> Database::Open(const OpenOptions& o) {
  auto impl = std::make_unique<Impl>();
  impl->log = {o.dialect, o.log_level, o.slow_threshold, o.log};
  auto main = o.data_source ? open_pool(*o.data_source, o.limits, o.check_connection)
                            : open_pool(o.dialect, o.source, o.limits, o.check_connection);
  if (!main) return std::unexpected(main.error());
  impl->main = std::move(*main);
  for (const auto& r : o.resolver) {
    Impl::Entry e;
    for (const auto& s : r.sources) {
      auto p = open_pool(o.dialect, s, o.limits, o.check_connection);
      if (!p) return std::unexpected(p.error());
      e.sources.push_back(std::move(*p));
    }
    for (const auto& s : r.replicas) {
      auto p = open_pool(o.dialect, s, o.limits, o.check_connection);
      if (!p) return std::unexpected(p.error());
      e.replicas.push_back(std::move(*p));
    }
    e.tables.insert(r.tables.begin(), r.tables.end());
    impl->entries.push_back(std::move(e));
  }
  return std::shared_ptr<Database>(new Database(std::move(impl)));
}

Dialect Database::dialect() const { return impl_->log.dialect; }

const platform::log::Logger& Database::OwnLog() const { return impl_->log.own; }

namespace {
// One statement on a connection leased for `table` and `access`: `run` gets
// the session and the pool's password, and sets `broken` when the
// connection died under it, so that it is not handed out again.
template <class RunFn>
Result<int64_t> on_leased(Database::Impl& impl, Access access, std::string_view table, const Statement& st,
                          const platform::log::Logger& log, RunFn&& run) {
  Pool& pool = impl.pick(access, table);
  auto lease = pool.Acquire();
  if (!lease) {
    log_statement(impl.log, log, st, {}, 0, &lease.error());
    return std::unexpected(lease.error());
  }
  bool broken = false;
  auto r = run(lease->session(), pool.password(), broken);
  if (broken) lease->MarkBroken();
  return r;
}
}  // namespace

Result<int64_t> Database::Run(const Statement& st, Access access, std::string_view table, const RowSink* on_row,
                              const platform::log::Logger& log) {
  return on_leased(*impl_, access, table, st, log,
                   [&](soci::session& session, const std::string& password, bool& broken) {
                     return run_on(session, impl_->log, st, on_row, false, table, log, password, broken);
                   });
}

Result<int64_t> Database::RunInsert(const Statement& st, std::string_view table, bool want_key,
                                    const platform::log::Logger& log) {
  return on_leased(*impl_, Access::kWrite, table, st, log,
                   [&](soci::session& session, const std::string& password, bool& broken) {
                     return run_insert_on(session, impl_->log, st, table, want_key, log, password, broken);
                   });
}

Result<void> Database::Transaction(const std::function<Result<void>(Executor&)>& body, const platform::log::Logger& log,
                                   bool log_every_statement) {
  Pool& pool = impl_->pick(Access::kWrite, {});
  auto lease = pool.Acquire();
  if (!lease) return std::unexpected(lease.error());
  soci::session& s = lease->session();
  LogSettings ls = impl_->log;
  if (log_every_statement) ls.level = LogLevel::kInfo;
  TxExecutor tx(s, ls, pool.password());
  auto fail = [&](const std::exception& e) {
    if (!s.is_connected()) lease->MarkBroken();
    Error err = statement_error(e, pool.password());
    if (impl_->log.level >= LogLevel::kError)
      impl_->log.chosen(log).Error("[sql] transaction: " + platform::log::Red(err.message));
    return err;
  };
  try {
    s.begin();
  } catch (const std::exception& e) {
    return std::unexpected(fail(e));
  }
  Result<void> r;
  try {
    r = body(tx);
  } catch (...) {
    try {
      s.rollback();
    } catch (...) {
      lease->MarkBroken();
    }
    throw;
  }
  try {
    if (r)
      s.commit();
    else
      s.rollback();
  } catch (const std::exception& e) {
    if (r) {
      try {
        s.rollback();
      } catch (...) {
      }
    }
    return std::unexpected(fail(e));
  }
  if (tx.broken) lease->MarkBroken();
  return r;
}

Database::PoolStats Database::MainPoolStats() const { return impl_->main->Stats(); }

}  // namespace platform::sql
