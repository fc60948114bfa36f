#include "platform/sql/row_writer.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "platform/sql/query.h"

namespace platform::sql {

namespace {
using Clock = std::chrono::steady_clock;

struct Pending {  // a row handed and not yet written
  std::shared_ptr<Database> db;
  std::vector<Value> values;
};

// A handle that could not be reached, and when its rows go again.
struct Outage {
  Clock::time_point retry_at;
  Clock::duration pause;
};

// No connection could be had, or the one used broke or ran out of time
// under the statement (a database going down or frozen): tried again
// later, although a statement cut short may have gone in, since a row kept
// twice is better than one lost.
bool unreachable(const Error& e) { return e.kind == Error::Kind::kConnect || e.lost; }
}  // namespace

struct RowWriter::State {
  Options options;
  Reports reports;

  mutable std::mutex mu;
  std::condition_variable changed;  // a first row, a full statement, or the stop
  std::condition_variable room;     // rows were taken, a handle was lost, or the thread ended
  std::deque<Pending> waiting;
  Clock::time_point first_at;  // when the window of the waiting rows began
  bool idle = true;            // the thread waits for a row without a timer
  bool started = false;
  bool stopping = false;
  bool ended = false;
  bool cut_off = false;             // some handle cannot be reached
  std::size_t lost_past_bound = 0;  // rows given up meanwhile, not yet told
  Clock::time_point deadline = Clock::time_point::max();
  std::thread thread;

  // The thread's own: handles whose rows wait for another try.
  std::map<std::shared_ptr<Database>, Outage> down;

  void fail(std::size_t rows, const Error& e) const {
    if (!reports.failed) return;
    for (std::size_t i = 0; i < rows; ++i) reports.failed(e);
  }

  // Rows of one handle: one statement, and row by row when the database
  // refused it. When the handle cannot be reached, the rows not stored
  // (from the first that failed on) go to `held` in their order and the
  // failure is returned.
  std::optional<Error> write(const std::shared_ptr<Database>& db, std::span<Pending> rows,
                             std::vector<Pending>& held) const {
    if (!db) {
      fail(rows.size(), Error{Error::Kind::kConnect, "no database handle"});
      return std::nullopt;
    }
    Query q(db->dialect());
    q.SetTable(options.table);
    auto statement = [&](std::vector<std::vector<Value>> values) {
      return db->RunInsert(q.InsertRowsSql(options.columns, std::move(values)), options.table, false, HandleLog());
    };
    auto hold_from = [&](std::size_t first, const Error& e) {
      for (std::size_t i = first; i < rows.size(); ++i) held.push_back(std::move(rows[i]));
      return e;
    };
    if (rows.size() > 1) {
      std::vector<std::vector<Value>> all;
      all.reserve(rows.size());
      for (const auto& row : rows) all.push_back(row.values);
      auto r = statement(std::move(all));
      if (r) return std::nullopt;
      if (unreachable(r.error())) return hold_from(0, r.error());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // A copy: the row is kept for another try should the handle be lost.
      auto r = statement({rows[i].values});
      if (r) continue;
      if (unreachable(r.error())) return hold_from(i, r.error());
      if (reports.failed) reports.failed(r.error());
    }
    return std::nullopt;
  }

  // Whether a row of `db` may go now.
  bool due(const std::shared_ptr<Database>& db, Clock::time_point now) const {
    auto it = down.find(db);
    return it == down.end() || it->second.retry_at <= now;
  }
  // The first moment a waiting row may go.
  Clock::time_point next_due(Clock::time_point now) const {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& row : waiting) {
      if (due(row.db, now)) return now;
      next = std::min(next, down.at(row.db).retry_at);
    }
    return next;
  }

  // Up to `most` rows that may go now, in their order; the others stay.
  std::vector<Pending> take(std::size_t most, Clock::time_point now) {
    std::vector<Pending> batch;
    if (down.empty()) {
      const std::size_t n = std::min(most, waiting.size());
      batch.assign(std::make_move_iterator(waiting.begin()),
                   std::make_move_iterator(waiting.begin() + static_cast<std::ptrdiff_t>(n)));
      waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
      return batch;
    }
    std::deque<Pending> kept;
    for (auto& row : waiting) {
      if (batch.size() < most && due(row.db, now))
        batch.push_back(std::move(row));
      else
        kept.push_back(std::move(row));
    }
    waiting = std::move(kept);
    return batch;
  }

  // What one batch came to, for the thread to record under the lock.
  struct Outcome {
    std::vector<Pending> held;
    std::map<std::shared_ptr<Database>, Error> lost;  // handles that could not be reached
    std::vector<std::shared_ptr<Database>> reached;
  };

  Outcome write(std::vector<Pending>& batch) const {
    Outcome out;
    for (std::size_t i = 0; i < batch.size();) {
      std::size_t j = i + 1;
      while (j < batch.size() && batch[j].db == batch[i].db) ++j;
      const std::shared_ptr<Database> db = batch[i].db;  // a copy: holding the rows moves them
      std::span<Pending> run(batch.data() + i, j - i);
      if (out.lost.contains(db)) {
        // Lost a moment ago in this batch: not asked again now.
        for (auto& row : run) out.held.push_back(std::move(row));
      } else if (auto lost = write(db, run, out.held)) {
        out.lost.emplace(db, std::move(*lost));
      } else if (db) {
        out.reached.push_back(db);
      }
      i = j;
    }
    return out;
  }

  // Under the lock: the held rows go back in front, in their order, and
  // the handles' outages begin, go on or end. Returns what to tell.
  struct Told {
    std::vector<Error> unreachable;
    std::size_t dropped = 0;
  };
  Told record(Outcome& out, Clock::time_point now) {
    Told told;
    waiting.insert(waiting.begin(), std::make_move_iterator(out.held.begin()), std::make_move_iterator(out.held.end()));
    for (auto& [db, error] : out.lost) {
      auto [it, first] = down.try_emplace(db, Outage{now, options.first_retry});
      if (first) {
        told.unreachable.push_back(std::move(error));
      } else {
        it->second.pause = std::min<Clock::duration>(it->second.pause * 2, options.last_retry);
      }
      it->second.retry_at = now + it->second.pause;
    }
    bool back = false;
    for (const auto& db : out.reached) back = down.erase(db) > 0 || back;
    const bool was_cut_off = cut_off;
    cut_off = !down.empty();
    if (back) told.dropped = std::exchange(lost_past_bound, 0);
    // Callers waiting for room while a handle is lost give their rows up.
    if (cut_off && !was_cut_off) room.notify_all();
    return told;
  }

  void tell(Told& told) const {
    if (reports.unreachable)
      for (const auto& e : told.unreachable) reports.unreachable(e);
    if (told.dropped > 0 && reports.dropped) reports.dropped(told.dropped);
  }

  static void run(const std::shared_ptr<State>& s) {
    std::unique_lock lock(s->mu);
    const std::size_t most = std::max<std::size_t>(1, s->options.most_per_statement);
    auto window_end = [&] { return s->stopping || s->waiting.size() >= most; };
    for (;;) {
      s->idle = s->waiting.empty();
      s->changed.wait(lock, [&] { return !s->waiting.empty() || s->stopping; });
      s->idle = false;
      if (s->waiting.empty()) break;
      if (s->stopping && Clock::now() >= s->deadline) break;
      // Rows of a handle that could not be reached wait for their retry;
      // rows of other handles that come meanwhile go then at the latest.
      if (const auto next = s->next_due(Clock::now()); next > Clock::now()) {
        const auto until = std::min(next, s->deadline);
        if (s->stopping)
          s->changed.wait_until(lock, until);
        else
          s->changed.wait_until(lock, until, [&] { return s->stopping; });
        continue;
      }
      // The rows of the next moments join the first one's statement.
      if (!s->stopping) s->changed.wait_until(lock, s->first_at + s->options.window, window_end);
      if (s->stopping && Clock::now() >= s->deadline) break;
      std::vector<Pending> batch = s->take(most, Clock::now());
      // Rows left over, or handed while this statement runs, make the next
      // window's.
      s->first_at = Clock::now();
      lock.unlock();
      s->room.notify_all();
      Outcome out = s->write(batch);
      lock.lock();
      Told told = s->record(out, Clock::now());
      if (!told.unreachable.empty() || told.dropped > 0) {
        lock.unlock();
        s->tell(told);
        lock.lock();
      }
      // A steady stream's next rows come within that window: looking at its
      // end before waiting without a timer spares them a wake-up each.
      if (!s->stopping && s->waiting.size() < most)
        s->changed.wait_until(lock, s->first_at + s->options.window, window_end);
    }
    s->ended = true;
    lock.unlock();
    s->room.notify_all();
  }
};

RowWriter::RowWriter(Options options, Reports reports) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->reports = std::move(reports);
}

RowWriter::~RowWriter() { Stop(Clock::now()); }

std::string RowWriter::DroppedText(const Options& options, std::size_t n) {
  return std::to_string(n) + " rows of " + options.table + " dropped: " + std::to_string(options.capacity) +
         " were already waiting for a database that could not be reached";
}

const std::vector<std::string>& RowWriter::columns() const { return state_->options.columns; }

void RowWriter::refuse(const std::string& why) {
  if (state_->reports.failed) state_->reports.failed(Error{Error::Kind::kUsage, why});
}

void RowWriter::Add(std::shared_ptr<Database> db, std::vector<Value> values) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  s.room.wait(lock, [&] { return s.waiting.size() < s.options.capacity || s.stopping || s.cut_off; });
  if (s.stopping) {
    lock.unlock();
    return refuse("the row writer has stopped");
  }
  // Past the bound while a handle cannot be reached: waiting for room
  // would hold the caller for as long as the outage lasts.
  if (s.waiting.size() >= s.options.capacity) {
    ++s.lost_past_bound;
    return;
  }
  if (!s.started) {
    s.started = true;
    s.thread = std::thread([state = state_] { State::run(state); });
    // Named, or it would carry the name of the thread that handed the
    // first row (a request worker's, say).
    pthread_setname_np(s.thread.native_handle(), "row-writer");
  }
  // A row for a thread that waits without a timer starts a window and
  // wakes it; a thread that waits for a window's end finds the row then.
  const bool starts_window = s.idle && s.waiting.empty();
  if (starts_window) s.first_at = Clock::now();
  s.waiting.push_back(Pending{std::move(db), std::move(values)});
  const bool wake = starts_window || s.waiting.size() >= s.options.most_per_statement;
  lock.unlock();
  if (wake) s.changed.notify_one();
}

std::size_t RowWriter::Stop(Clock::time_point deadline) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  if (s.stopping) return 0;
  s.stopping = true;
  s.deadline = deadline;
  s.changed.notify_all();
  s.room.notify_all();
  const bool ended = s.room.wait_until(lock, deadline, [&] { return s.ended || !s.started; });
  const std::size_t dropped = s.waiting.size();
  s.waiting.clear();
  State::Told told{.dropped = std::exchange(s.lost_past_bound, 0)};
  lock.unlock();
  s.tell(told);
  if (s.thread.joinable()) {
    // A statement that outlives the deadline ends on its own; the thread
    // keeps the state it needs.
    if (ended)
      s.thread.join();
    else
      s.thread.detach();
  }
  return dropped;
}

std::size_t RowWriter::Waiting() const {
  std::lock_guard lock(state_->mu);
  return state_->waiting.size();
}

}  // namespace platform::sql
