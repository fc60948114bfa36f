#include "platform/sql/row_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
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
}  // namespace

struct RowWriter::State {
  Options options;
  Failed failed;

  mutable std::mutex mu;
  std::condition_variable changed;  // a first row, a full statement, or the stop
  std::condition_variable room;     // rows were taken, or the thread ended
  std::deque<Pending> waiting;
  Clock::time_point first_at;  // when the window of the waiting rows began
  bool idle = true;            // the thread waits for a row without a timer
  bool started = false;
  bool stopping = false;
  bool ended = false;
  Clock::time_point deadline = Clock::time_point::max();
  std::thread thread;

  void fail(std::size_t rows, const Error& e) const {
    for (std::size_t i = 0; i < rows; ++i) failed(e);
  }

  // Rows of one handle: one statement, and row by row when the database
  // refused it (a connection that failed gets no second try).
  void write(const std::shared_ptr<Database>& db, std::span<Pending> rows) const {
    if (!db) return fail(rows.size(), Error{Error::Kind::kConnect, "no database handle"});
    Query q(db->dialect());
    q.SetTable(options.table);
    auto statement = [&](std::vector<std::vector<Value>> values) {
      return db->RunInsert(q.InsertRowsSql(options.columns, std::move(values)), options.table, false,
                           platform::log::Default());
    };
    if (rows.size() == 1) {
      std::vector<std::vector<Value>> one;
      one.push_back(std::move(rows[0].values));
      if (auto r = statement(std::move(one)); !r) failed(r.error());
      return;
    }
    std::vector<std::vector<Value>> all;
    all.reserve(rows.size());
    for (const auto& row : rows) all.push_back(row.values);
    auto r = statement(std::move(all));
    if (r) return;
    if (r.error().kind != Error::Kind::kStatement) return fail(rows.size(), r.error());
    for (auto& row : rows) {
      std::vector<std::vector<Value>> one;
      one.push_back(std::move(row.values));
      if (auto single = statement(std::move(one)); !single) failed(single.error());
    }
  }

  void write(std::vector<Pending>& batch) const {
    for (std::size_t i = 0; i < batch.size();) {
      std::size_t j = i + 1;
      while (j < batch.size() && batch[j].db == batch[i].db) ++j;
      write(batch[i].db, std::span<Pending>(batch.data() + i, j - i));
      i = j;
    }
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
      // The rows of the next moments join the first one's statement.
      if (!s->stopping) s->changed.wait_until(lock, s->first_at + s->options.window, window_end);
      if (s->stopping && Clock::now() >= s->deadline) break;
      const std::size_t n = std::min(most, s->waiting.size());
      std::vector<Pending> batch(std::make_move_iterator(s->waiting.begin()),
                                 std::make_move_iterator(s->waiting.begin() + static_cast<std::ptrdiff_t>(n)));
      s->waiting.erase(s->waiting.begin(), s->waiting.begin() + static_cast<std::ptrdiff_t>(n));
      // Rows left over, or handed while this statement runs, make the next
      // window's.
      s->first_at = Clock::now();
      lock.unlock();
      s->room.notify_all();
      s->write(batch);
      lock.lock();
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

RowWriter::RowWriter(Options options, Failed failed) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->failed = std::move(failed);
}

RowWriter::~RowWriter() { Stop(Clock::now()); }

const std::vector<std::string>& RowWriter::columns() const { return state_->options.columns; }

void RowWriter::refuse(const std::string& why) { state_->failed(Error{Error::Kind::kUsage, why}); }

void RowWriter::Add(std::shared_ptr<Database> db, std::vector<Value> values) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  s.room.wait(lock, [&] { return s.waiting.size() < s.options.capacity || s.stopping; });
  if (s.stopping) {
    lock.unlock();
    return refuse("the row writer has stopped");
  }
  if (!s.started) {
    s.started = true;
    s.thread = std::thread([state = state_] { State::run(state); });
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
  lock.unlock();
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
