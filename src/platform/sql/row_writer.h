// Rows of one table that callers hand over instead of inserting them
// themselves, for records that nobody waits for (one per answered request,
// say). A thread of its own inserts them: the rows handed within `window`
// of the first go in one statement, so a steady stream of requests costs
// one round trip to the database per window instead of one per request.
// Rows go in the order handed, each to the database handle it came with.
//
//   RowWriter rows(RowWriter::OptionsFor<Visit>("visits"), {.failed = [](const Error& e) { log(e.message); }});
//   rows.Add(db, visit);           // waits only while `capacity` rows wait
//   rows.Stop(now + 5s);           // at shutdown: writes what waits
//
// A statement of many rows that the database refuses is tried again row
// by row, so one row the table cannot take costs only that row. The rows
// of a handle that cannot be reached (a database stopped or restarting)
// wait, in their order, and are tried again after a growing pause until it
// answers; rows of other handles go on meanwhile. While they wait, a row
// past `capacity` is given up at once rather than holding its caller, and
// only counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/error.h"
#include "platform/sql/executor.h"
#include "platform/sql/value.h"

namespace platform::sql {

class RowWriter {
 public:
  struct Options {
    std::string table;
    std::vector<std::string> columns;  // what every row holds a value for, in order
    std::chrono::milliseconds window{100};
    std::size_t most_per_statement = 200;
    std::size_t capacity = 10000;  // rows waiting before Add waits for room
    // A handle that could not be reached is tried again after first_retry,
    // then after twice the pause before, at most last_retry.
    std::chrono::milliseconds first_retry{250};
    std::chrono::milliseconds last_retry{std::chrono::seconds(5)};
  };
  // The columns an insert of `R` writes (all but an auto-increment key).
  template <platform::record::Record R>
  static Options OptionsFor(std::string table) {
    R blank{};
    return Options{.table = std::move(table), .columns = Executor::InsertRowOf(blank, Time::now()).columns};
  }

  using Failed = std::function<void(const Error&)>;
  // What the writer tells, on its own thread (on the caller's for a row
  // handed after Stop). Each may be empty.
  struct Reports {
    // A row that is lost: the database refused it, or it came after Stop.
    Failed failed;
    // A handle could not be reached: its rows wait. Told once, when its
    // first statement fails, until it answers again.
    Failed unreachable;
    // How many rows were given up past `capacity` while a handle could not
    // be reached: told once one answers again, or at Stop.
    std::function<void(std::size_t)> dropped;
  };

  RowWriter(Options options, Reports reports);

  // The line of a Reports::dropped: "<n> rows of <table> dropped: <capacity>
  // were already waiting for a database that could not be reached".
  static std::string DroppedText(const Options& options, std::size_t n);
  // Stop() with no time left.
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Queues `record`'s row for `db` (see Executor::InsertRowOf); the thread
  // starts with the first row.
  template <platform::record::Record R>
  void Add(std::shared_ptr<Database> db, R record) {
    auto row = Executor::InsertRowOf(record, Time::now());
    if (row.columns != columns()) return refuse("the record's columns differ from the writer's");
    Add(std::move(db), std::move(row.values));
  }
  // Queues a row of values in the columns' order.
  void Add(std::shared_ptr<Database> db, std::vector<Value> values);

  // Takes no more rows and writes what waits until `deadline` (a handle
  // that cannot be reached is tried again meanwhile); a statement still
  // running then is left to end on its own. Returns the rows that were not
  // written by then. Later calls return 0.
  std::size_t Stop(std::chrono::steady_clock::time_point deadline);

  // Rows handed and not yet taken into a statement.
  std::size_t Waiting() const;

 private:
  struct State;
  const std::vector<std::string>& columns() const;
  void refuse(const std::string& why);

  std::shared_ptr<State> state_;  // shared with the thread, which may outlive a Stop
};

}  // namespace platform::sql
