// A MongoDB client over libmongoc: one connection pool per client (and,
// through a ClientRegistry, per connection string), a client taken from it
// for each call and given back. Every call
// blocks: run them on worker tasks, never on I/O threads.
//
// Time limits: libmongoc has no deadline for a whole call, so each call
// with a limit passes its remaining time to the server as maxTimeMS, waits
// on its sockets no longer than that time (a server that stops answering
// ends the call on our side), and checks the clock between the documents it
// reads. A cursor read in several batches can wait once more per batch, at
// most its remaining time at the start. Waiting for a server to choose is
// bound by the connection string's serverSelectionTimeoutMS (30 s when it
// names none) and, with a limit, by that limit.
//
// A unit of work (a request, a job run) whose calls share one Outages sees
// a server fail once: after one of its calls found the server unreachable
// or ran out of time, its later calls to that client fail at once.
//
// A connection string may carry credentials: no error text of this layer
// and no line that libmongoc logs shows it or its user-info (Scrub).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mongo/bson.h"
#include "platform/result/result.h"

namespace platform::mongo {

// No time limit of the caller's own.
inline constexpr std::chrono::milliseconds kNoLimit{0};

class Client;

// The servers that failed the calls of one unit of work, by client. A
// server that just did not answer one call, or answered only after the
// call's time was up, would keep the next call of the same unit waiting as
// long: the unit's later calls to it are failed at once instead, so that
// the unit ends within about one call's limit. Not process-wide: a new unit
// tries the server afresh.
class Outages {
 public:
  // The failure of an earlier call to `client`, when there was one.
  std::optional<std::string> Of(const Client& client) const;
  // Kept when `client` has none yet: the first failure is the one to report.
  void Note(const Client& client, std::string failure);

 private:
  mutable std::mutex lock_;
  std::map<const Client*, std::string> failed_;
};

// How far one call may go: its time (kNoLimit for none) and, when it is one
// of the calls of a unit of work, the unit's Outages (none: the call stands
// alone).
struct Limit {
  template <class Rep, class Period>
  Limit(std::chrono::duration<Rep, Period> time, Outages* unit = nullptr)
      : time(std::chrono::duration_cast<std::chrono::milliseconds>(time)), unit(unit) {}
  std::chrono::milliseconds time;
  Outages* unit;
};

struct FindOptions {
  std::optional<int64_t> skip;
  std::optional<int64_t> limit;
  std::optional<Document> sort;
};

// The options document of a find: "sort", then "skip" and "limit" as int64,
// then "maxTimeMS" when `max_time` is positive.
Document FindOptionsDocument(const FindOptions& options, std::chrono::milliseconds max_time);

struct IndexSpec {
  Document keys;     // {"field": int32 1} for ascending
  std::string name;  // the database refuses an index without one
  bool unique = false;
};

// The createIndexes command for one index of `collection`.
Document CreateIndexesCommand(std::string_view collection, const IndexSpec& index);

struct UpdateResult {
  int64_t matched = 0;
  int64_t modified = 0;
  bool upserted = false;  // a new document was inserted
};

// Whether an error text of this layer is the server's refusal of a second
// document under a unique key.
bool IsDuplicateKey(std::string_view error);

class Client {
 public:
  // A client with a pool of its own for `uri`. Only the connection string
  // is checked here; the first call connects. A failure is libmongoc's
  // text, scrubbed.
  static Result<std::shared_ptr<Client>> Open(const std::string& uri);

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The "ping" command on "admin" with the default read preference.
  Result<void> Ping(Limit limit = kNoLimit);

  Result<int64_t> Count(std::string_view db, std::string_view collection, const Document& filter, Limit limit);

  // Hands each document to `visit` in the cursor's order; `visit` returns an
  // error text to stop there with that error.
  using Visitor = std::function<Result<void>(const Document&)>;
  Result<void> Find(std::string_view db, std::string_view collection, const Document& filter,
                    const FindOptions& options, Limit limit, const Visitor& visit);

  // Runs `pipeline` (its stages keyed "0", "1", ... in order) on
  // `collection` and hands each result document to `visit`.
  Result<void> Aggregate(std::string_view db, std::string_view collection, const Document& pipeline, Limit limit,
                         const Visitor& visit);

  // The first document of the filter, or nothing when none matches.
  Result<std::optional<Document>> FindOne(std::string_view db, std::string_view collection, const Document& filter,
                                          Limit limit);

  // Inserts in order and stops at the first refusal (a duplicate key).
  Result<void> Insert(std::string_view db, std::string_view collection, const std::vector<Document>& docs, Limit limit);

  // One document of `filter` changed by `update` (operators such as $set);
  // with `upsert`, inserted when none matches.
  Result<UpdateResult> UpdateOne(std::string_view db, std::string_view collection, const Document& filter,
                                 const Document& update, bool upsert, Limit limit);

  // The number of documents deleted.
  Result<int64_t> DeleteMany(std::string_view db, std::string_view collection, const Document& filter, Limit limit);

  // Any command on `db`; the server's reply.
  Result<Document> RunCommand(std::string_view db, const Document& command, Limit limit);

  // RunCommand that also tells a refusal from a lost exchange: a caller
  // with a second way to do the work takes it only when the server said no.
  struct CommandFailure {
    std::string text;
    // The server answered with an error of its own (not its time limit).
    bool refused = false;
  };
  std::expected<Document, CommandFailure> Command(std::string_view db, const Document& command, Limit limit);

  // An index identical to one that exists is no failure.
  Result<void> CreateIndexes(std::string_view db, std::string_view collection, const IndexSpec& index, Limit limit);

 private:
  struct Pool;
  explicit Client(std::unique_ptr<Pool> pool);
  std::unique_ptr<Pool> pool_;
};

// `text` with every connection string and user-info that this process has
// handed to Open replaced by "******", and any "scheme://user:pass@" form
// reduced to "scheme://******@".
std::string Scrub(std::string_view text);

// The clients of one owner, one per connection string: Open makes the
// client of `uri` on the first call for that text (Client::Open) and hands
// the same one afterwards while anyone holds it. Safe from any thread.
class ClientRegistry {
 public:
  Result<std::shared_ptr<Client>> Open(const std::string& uri);

 private:
  std::mutex mu_;
  std::map<std::string, std::weak_ptr<Client>> clients_;
};

}  // namespace platform::mongo
