#include "platform/mongo/client.h"

#include <mongoc/mongoc.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <type_traits>

#include "platform/log/simple.h"

namespace platform::mongo {

namespace {

constexpr std::string_view kMask = "******";

// ---------------------------------------------------------------- scrubbing

// The passwords of every client made: libmongoc's log handler below is the
// process's (the library has one), so what it scrubs from a line is too.
std::mutex secrets_lock;
std::vector<std::string>& Secrets() {
  static std::vector<std::string> secrets;
  return secrets;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Remembers the parts of `uri` that must never be printed. Texts shorter
// than three characters are left out: masking them would garble every line.
void RememberSecrets(std::string_view uri) {
  std::vector<std::string> found{std::string(uri)};
  if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = uri.substr(scheme + 3);
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      found.emplace_back(userinfo);
      found.push_back(PercentDecoded(userinfo));
      if (auto colon = userinfo.find(':'); colon != std::string_view::npos) {
        found.emplace_back(userinfo.substr(colon + 1));
        found.push_back(PercentDecoded(userinfo.substr(colon + 1)));
      }
    }
  }
  std::lock_guard lock(secrets_lock);
  auto& secrets = Secrets();
  for (auto& s : found) {
    if (s.size() < 3 || std::find(secrets.begin(), secrets.end(), s) != secrets.end()) continue;
    secrets.push_back(std::move(s));
  }
  // Longest first, so a connection string is masked whole before its parts.
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

void ReplaceAll(std::string& text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + kMask.size()))
    text.replace(at, what.size(), kMask);
}

// "scheme://user:pass@host" -> "scheme://******@host", for connection
// strings this process never opened (a peer's text quoting one).
void MaskUserInfo(std::string& text) {
  for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
    const size_t start = scheme + 3;
    size_t end = start;
    size_t at = std::string::npos;
    while (end < text.size() && text[end] != '/' && text[end] != ' ' && text[end] != '\n' && text[end] != '"') {
      if (text[end] == '@') at = end;
      ++end;
    }
    if (at != std::string::npos && text.compare(start, at - start, kMask) != 0) text.replace(start, at - start, kMask);
  }
}

// ---------------------------------------------------------------- library

// libmongoc's own lines: warnings and errors go to the simple logger,
// scrubbed; its chatter (a "monitor" line every half second while a
// server is down, connection notes) is dropped.
void OnLibraryLog(mongoc_log_level_t level, const char* domain, const char* message, void*) {
  if (level > MONGOC_LOG_LEVEL_WARNING) return;
  const auto our_level = level == MONGOC_LOG_LEVEL_WARNING ? log::Level::kWarn : log::Level::kError;
  log::simple::Log(our_level, "[mongoc] " + std::string(domain ? domain : "") + ": " + Scrub(message ? message : ""));
}

// libmongoc's initialisation and log handler are the process's by the
// library's design: once, before the first client, and never undone.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    mongoc_log_set_handler(OnLibraryLog, nullptr);
    mongoc_init();
    // The library's trace lines would carry wire data.
    mongoc_log_trace_disable();
  });
}

std::string ErrorText(const bson_error_t& error) { return Scrub(error.message); }

// ---------------------------------------------------------------- time limits

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit)
      : limited_(limit.count() > 0), at_(std::chrono::steady_clock::now() + limit) {}

  // The time left for the server, at least 1 ms; 0 when there is no limit.
  std::chrono::milliseconds Remaining() const {
    if (!limited_) return std::chrono::milliseconds{0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds{1});
  }

  bool Passed() const { return limited_ && std::chrono::steady_clock::now() >= at_; }

 private:
  bool limited_;
  std::chrono::steady_clock::time_point at_;
};

constexpr std::string_view kTimeUp = "operation exceeded its time limit";

// A call's failure, and whether it says that the server is lost for now:
// not reached, not answering on its socket, or out of the call's time.
struct Failure {
  std::string text;
  bool lost = false;
};

// The server's own code for a command stopped by maxTimeMS.
constexpr uint32_t kMaxTimeExpired = 50;

bool Lost(const bson_error_t& error) {
  switch (error.domain) {
    case MONGOC_ERROR_STREAM:
    case MONGOC_ERROR_SERVER_SELECTION:
      return true;
    case MONGOC_ERROR_SERVER:
    case MONGOC_ERROR_QUERY:
    case MONGOC_ERROR_WRITE_CONCERN:
      return error.code == kMaxTimeExpired;
    default:
      return false;
  }
}

Failure FailureOf(const bson_error_t& error, const Deadline& deadline) {
  return {.text = ErrorText(error), .lost = Lost(error) || deadline.Passed()};
}

Failure TimeUp() { return {.text = std::string(kTimeUp), .lost = true}; }

std::string NotSent(std::string_view earlier) {
  return "not sent, the server failed an earlier call: " + std::string(earlier);
}

// Runs `run` (which gives an expected of a value and a Failure) as a call
// of `limit`'s unit: not at all when the unit already lost `self`'s
// server, and noting the server as lost when this call finds it so.
template <class Run>
auto Guarded(const Client& self, const Limit& limit, Run&& run)
    -> Result<typename std::invoke_result_t<Run>::value_type> {
  using T = typename std::invoke_result_t<Run>::value_type;
  if (limit.unit)
    if (auto earlier = limit.unit->Of(self)) return std::unexpected(NotSent(*earlier));
  auto r = run();
  if (!r) {
    if (r.error().lost && limit.unit) limit.unit->Note(self, r.error().text);
    return std::unexpected(std::move(r.error().text));
  }
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*r);
}

Document MaxTime(const Deadline& deadline) {
  Document opts;
  if (auto left = deadline.Remaining(); left.count() > 0) opts.Int64("maxTimeMS", left.count());
  return opts;
}

}  // namespace

std::string Scrub(std::string_view text) {
  std::string out(text);
  {
    std::lock_guard lock(secrets_lock);
    for (const auto& secret : Secrets()) ReplaceAll(out, secret);
  }
  MaskUserInfo(out);
  return out;
}

std::optional<std::string> Outages::Of(const Client& client) const {
  std::lock_guard guard(lock_);
  auto it = failed_.find(&client);
  if (it == failed_.end()) return std::nullopt;
  return it->second;
}

void Outages::Note(const Client& client, std::string failure) {
  std::lock_guard guard(lock_);
  failed_.try_emplace(&client, std::move(failure));
}

Document FindOptionsDocument(const FindOptions& options, std::chrono::milliseconds max_time) {
  Document opts;
  if (options.sort) opts.Doc("sort", *options.sort);
  if (options.skip) opts.Int64("skip", *options.skip);
  if (options.limit) opts.Int64("limit", *options.limit);
  if (max_time.count() > 0) opts.Int64("maxTimeMS", max_time.count());
  return opts;
}

Document CreateIndexesCommand(std::string_view collection, const IndexSpec& index) {
  Document spec;
  spec.Doc("key", index.keys).Text("name", index.name);
  if (index.unique) spec.Bool("unique", true);
  Document list;
  list.Doc("0", spec);
  Document command;
  command.Text("createIndexes", collection).Array("indexes", list);
  return command;
}

// ---------------------------------------------------------------- pools

namespace {

// One libmongoc pool of one connection string.
struct PoolHandle {
  mongoc_uri_t* uri = nullptr;
  mongoc_client_pool_t* pool = nullptr;
  PoolHandle() = default;
  PoolHandle(const PoolHandle&) = delete;
  PoolHandle& operator=(const PoolHandle&) = delete;
  ~PoolHandle() {
    if (pool) mongoc_client_pool_destroy(pool);
    if (uri) mongoc_uri_destroy(uri);
  }
};

// The socket time-outs that limited calls wait with. libmongoc takes the
// time-out from the connection string of a whole pool, so a call with a
// limit borrows from the pool of the longest time-out it can afford: a
// server that stops answering then ends the call within its limit on our
// side (maxTimeMS alone relies on a server that still answers).
constexpr int64_t kSocketTimeouts[] = {250,   500,   1000,  2000,   3000,   5000,  10000,
                                       20000, 30000, 60000, 120000, 240000, 480000};
// A call a few milliseconds short of a bucket still waits with that bucket:
// the time spent before the first byte is sent is not worth a halved wait.
constexpr int64_t kSlack = 50;

int64_t SocketTimeoutFor(std::chrono::milliseconds left) {
  int64_t chosen = kSocketTimeouts[0];
  for (int64_t t : kSocketTimeouts)
    if (t <= left.count() + kSlack) chosen = t;
  return chosen;
}

Result<std::unique_ptr<PoolHandle>> NewPool(mongoc_uri_t* uri) {
  auto handle = std::make_unique<PoolHandle>();
  handle->uri = uri;
  bson_error_t error;
  handle->pool = mongoc_client_pool_new_with_error(handle->uri, &error);
  if (!handle->pool) return std::unexpected(ErrorText(error));
  mongoc_client_pool_set_error_api(handle->pool, MONGOC_ERROR_API_VERSION_2);
  return handle;
}

}  // namespace

struct Client::Pool {
  std::unique_ptr<PoolHandle> base;
  std::mutex lock;
  std::map<int64_t, std::unique_ptr<PoolHandle>> by_timeout;

  // The pool a call with `deadline` borrows from.
  mongoc_client_pool_t* For(const Deadline& deadline) {
    const auto left = deadline.Remaining();
    if (left.count() <= 0) return base->pool;
    const int64_t timeout = SocketTimeoutFor(left);
    std::lock_guard guard(lock);
    auto& slot = by_timeout[timeout];
    if (!slot) {
      mongoc_uri_t* uri = mongoc_uri_copy(base->uri);
      auto at_most = [&](const char* option, int32_t fallback) {
        const int32_t now = mongoc_uri_get_option_as_int32(uri, option, fallback);
        mongoc_uri_set_option_as_int32(uri, option, static_cast<int32_t>(std::min<int64_t>(now, timeout)));
      };
      mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, static_cast<int32_t>(timeout));
      at_most(MONGOC_URI_CONNECTTIMEOUTMS, 10000);
      at_most(MONGOC_URI_SERVERSELECTIONTIMEOUTMS, 30000);
      // A retry after a timed-out socket would select a server afresh and
      // send again, past the limit that just ran out.
      mongoc_uri_set_option_as_bool(uri, MONGOC_URI_RETRYREADS, false);
      mongoc_uri_set_option_as_bool(uri, MONGOC_URI_RETRYWRITES, false);
      auto made = NewPool(uri);
      // The connection string was good for the base pool; should a copy
      // fail all the same, the call goes on without a socket time-out.
      if (!made) {
        by_timeout.erase(timeout);
        return base->pool;
      }
      slot = std::move(*made);
    }
    return slot->pool;
  }
};

namespace {

// A client taken from a pool for one call.
class Borrowed {
 public:
  explicit Borrowed(mongoc_client_pool_t* pool) : pool_(pool), client_(mongoc_client_pool_pop(pool)) {}
  ~Borrowed() { mongoc_client_pool_push(pool_, client_); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  mongoc_client_t* get() const { return client_; }

 private:
  mongoc_client_pool_t* pool_;
  mongoc_client_t* client_;
};

// None for an empty name (an operation on the database alone).
struct CollectionHandle {
  explicit CollectionHandle(mongoc_client_t* client, std::string_view db, std::string_view name)
      : handle(name.empty()
                   ? nullptr
                   : mongoc_client_get_collection(client, std::string(db).c_str(), std::string(name).c_str())) {}
  ~CollectionHandle() {
    if (handle) mongoc_collection_destroy(handle);
  }
  CollectionHandle(const CollectionHandle&) = delete;
  CollectionHandle& operator=(const CollectionHandle&) = delete;
  mongoc_collection_t* handle;
};

struct Reply {
  bson_t doc = BSON_INITIALIZER;
  ~Reply() { bson_destroy(&doc); }
};

// What every operation opens: its time limit, a client from the pool for
// that limit, the collection (unless none is named), options that carry the
// time left, and room for the reply and the error.
struct Call {
  template <class Pool>
  Call(Pool& pool, std::chrono::milliseconds limit, std::string_view db = {}, std::string_view collection = {})
      : deadline(limit), client(pool.For(deadline)), coll(client.get(), db, collection), opts(MaxTime(deadline)) {}

  // `command` with the time left as its own "maxTimeMS".
  Document Limited(const Document& command) const {
    Document with_limit = command;
    if (auto left = deadline.Remaining(); left.count() > 0) with_limit.Int64("maxTimeMS", left.count());
    return with_limit;
  }
  std::unexpected<Failure> Failed() const { return std::unexpected(FailureOf(error, deadline)); }

  const Deadline deadline;
  Borrowed client;
  CollectionHandle coll;
  Document opts;
  Reply reply;
  bson_error_t error;
};

}  // namespace

Client::Client(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}
Client::~Client() = default;

Result<std::shared_ptr<Client>> Client::Open(const std::string& uri) {
  InitLibrary();
  RememberSecrets(uri);
  bson_error_t error;
  mongoc_uri_t* parsed = mongoc_uri_new_with_error(uri.c_str(), &error);
  if (!parsed) return std::unexpected(ErrorText(error));
  return NewPool(parsed).transform([](auto base) {
    auto pool = std::make_unique<Pool>();
    pool->base = std::move(base);
    return std::shared_ptr<Client>(new Client(std::move(pool)));
  });
}

Result<std::shared_ptr<Client>> ClientRegistry::Open(const std::string& uri) {
  std::lock_guard lock(mu_);
  if (auto it = clients_.find(uri); it != clients_.end())
    if (auto client = it->second.lock()) return client;
  auto client = Client::Open(uri);
  if (client) clients_[uri] = *client;
  return client;
}

Result<void> Client::Ping(Limit limit) {
  return Guarded(*this, limit, [&]() -> std::expected<void, Failure> {
    Call call(*pool_, limit.time);
    Document ping;
    ping.Int32("ping", 1);
    const Document command = call.Limited(ping);
    if (!mongoc_client_command_simple(call.client.get(), "admin", command.get(), nullptr, &call.reply.doc, &call.error))
      return call.Failed();
    return {};
  });
}

Result<int64_t> Client::Count(std::string_view db, std::string_view collection, const Document& filter, Limit limit) {
  return Guarded(*this, limit, [&]() -> std::expected<int64_t, Failure> {
    Call call(*pool_, limit.time, db, collection);
    const int64_t n = mongoc_collection_count_documents(call.coll.handle, filter.get(), call.opts.get(), nullptr,
                                                        &call.reply.doc, &call.error);
    if (n < 0) return call.Failed();
    if (call.deadline.Passed()) return std::unexpected(TimeUp());
    return n;
  });
}

namespace {

using Cursor = std::unique_ptr<mongoc_cursor_t, decltype(&mongoc_cursor_destroy)>;

// Hands every document of `cursor` to `visit`, within `deadline`.
std::expected<void, Failure> ReadCursor(const Cursor& cursor, const Deadline& deadline, const Client::Visitor& visit) {
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor.get(), &doc)) {
    if (deadline.Passed()) return std::unexpected(TimeUp());
    if (auto r = visit(Document::Copy(doc)); !r) return std::unexpected(Failure{.text = std::move(r.error().text)});
  }
  bson_error_t error;
  if (mongoc_cursor_error(cursor.get(), &error)) return std::unexpected(FailureOf(error, deadline));
  if (deadline.Passed()) return std::unexpected(TimeUp());
  return {};
}

int64_t ReplyCount(const bson_t& reply, const char* key) {
  bson_iter_t it;
  if (!bson_iter_init_find(&it, &reply, key)) return 0;
  return bson_iter_as_int64(&it);
}

}  // namespace

Result<void> Client::Find(std::string_view db, std::string_view collection, const Document& filter,
                          const FindOptions& options, Limit limit, const Visitor& visit) {
  return Guarded(*this, limit, [&]() -> std::expected<void, Failure> {
    Call call(*pool_, limit.time, db, collection);
    call.opts = FindOptionsDocument(options, call.deadline.Remaining());
    Cursor cursor(mongoc_collection_find_with_opts(call.coll.handle, filter.get(), call.opts.get(), nullptr),
                  mongoc_cursor_destroy);
    return ReadCursor(cursor, call.deadline, visit);
  });
}

Result<void> Client::Aggregate(std::string_view db, std::string_view collection, const Document& pipeline, Limit limit,
                               const Visitor& visit) {
  return Guarded(*this, limit, [&]() -> std::expected<void, Failure> {
    Call call(*pool_, limit.time, db, collection);
    // A document keyed "0", "1", ... is sent as the pipeline array.
    Document command;
    command.Array("pipeline", pipeline);
    Cursor cursor(
        mongoc_collection_aggregate(call.coll.handle, MONGOC_QUERY_NONE, command.get(), call.opts.get(), nullptr),
        mongoc_cursor_destroy);
    return ReadCursor(cursor, call.deadline, visit);
  });
}

Result<UpdateResult> Client::UpdateOne(std::string_view db, std::string_view collection, const Document& filter,
                                       const Document& update, bool upsert, Limit limit) {
  return Guarded(*this, limit, [&]() -> std::expected<UpdateResult, Failure> {
    Call call(*pool_, limit.time, db, collection);
    if (upsert) call.opts.Bool("upsert", true);
    if (!mongoc_collection_update_one(call.coll.handle, filter.get(), update.get(), call.opts.get(), &call.reply.doc,
                                      &call.error))
      return call.Failed();
    return UpdateResult{.matched = ReplyCount(call.reply.doc, "matchedCount"),
                        .modified = ReplyCount(call.reply.doc, "modifiedCount"),
                        .upserted = ReplyCount(call.reply.doc, "upsertedCount") > 0};
  });
}

Result<int64_t> Client::DeleteMany(std::string_view db, std::string_view collection, const Document& filter,
                                   Limit limit) {
  return Guarded(*this, limit, [&]() -> std::expected<int64_t, Failure> {
    Call call(*pool_, limit.time, db, collection);
    if (!mongoc_collection_delete_many(call.coll.handle, filter.get(), call.opts.get(), &call.reply.doc, &call.error))
      return call.Failed();
    return ReplyCount(call.reply.doc, "deletedCount");
  });
}

bool IsDuplicateKey(std::string_view error) {
  return error.find("E11000") != std::string_view::npos || error.find("duplicate key") != std::string_view::npos;
}

Result<std::optional<Document>> Client::FindOne(std::string_view db, std::string_view collection,
                                                const Document& filter, Limit limit) {
  std::optional<Document> first;
  return Find(db, collection, filter, FindOptions{.limit = 1}, limit,
              [&](const Document& d) {
                first = d;
                return Result<void>{};
              })
      .transform([&] { return std::move(first); });
}

Result<void> Client::Insert(std::string_view db, std::string_view collection, const std::vector<Document>& docs,
                            Limit limit) {
  if (docs.empty()) return {};
  return Guarded(*this, limit, [&]() -> std::expected<void, Failure> {
    Call call(*pool_, limit.time, db, collection);
    // A plain array: bson_t is over-aligned, which a template argument drops.
    const bson_t** list = static_cast<const bson_t**>(bson_malloc(sizeof(bson_t*) * docs.size()));
    for (size_t i = 0; i < docs.size(); ++i) list[i] = docs[i].get();
    const bool inserted = mongoc_collection_insert_many(call.coll.handle, list, docs.size(), call.opts.get(),
                                                        &call.reply.doc, &call.error);
    bson_free(list);
    if (!inserted) return call.Failed();
    return {};
  });
}

Result<Document> Client::RunCommand(std::string_view db, const Document& command, Limit limit) {
  auto done = Command(db, command, limit);
  if (!done) return std::unexpected(std::move(done.error().text));
  return std::move(*done);
}

std::expected<Document, Client::CommandFailure> Client::Command(std::string_view db, const Document& command,
                                                                Limit limit) {
  bool refused = false;
  auto done = Guarded(*this, limit, [&]() -> std::expected<Document, Failure> {
    Call call(*pool_, limit.time);
    const Document with_limit = call.Limited(command);
    if (!mongoc_client_command_simple(call.client.get(), std::string(db).c_str(), with_limit.get(), nullptr,
                                      &call.reply.doc, &call.error)) {
      const bson_error_t& error = call.error;
      const bool answered = error.domain == MONGOC_ERROR_SERVER || error.domain == MONGOC_ERROR_QUERY;
      refused = answered && error.code != kMaxTimeExpired && !call.deadline.Passed();
      return call.Failed();
    }
    return Document::Copy(&call.reply.doc);
  });
  if (!done) return std::unexpected(CommandFailure{.text = std::move(done.error().text), .refused = refused});

  return std::move(*done);
}

Result<void> Client::CreateIndexes(std::string_view db, std::string_view collection, const IndexSpec& index,
                                   Limit limit) {
  return Guarded(*this, limit, [&]() -> std::expected<void, Failure> {
    Call call(*pool_, limit.time);
    const Document command = CreateIndexesCommand(collection, index);
    if (!mongoc_client_write_command_with_opts(call.client.get(), std::string(db).c_str(), command.get(),
                                               call.opts.get(), &call.reply.doc, &call.error))
      return call.Failed();
    return {};
  });
}

}  // namespace platform::mongo
