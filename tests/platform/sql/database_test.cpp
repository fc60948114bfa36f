#include "platform/sql/database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "platform/sql/data_source.h"
#include "platform/sql/key_batches.h"
#include "platform/sql/row_writer.h"
#include "scratch_db.h"
#include "tcp_proxy.h"
#include "wait.h"

namespace {

using namespace platform::sql;
namespace rec = platform::record;

struct Item {
  int64_t Id = 0;
  std::string Name;
  int64_t Score = 0;
  bool Active = false;
  double Ratio = 0;
  std::optional<int64_t> Rank;
  Time CreatedAt, UpdatedAt, DeletedAt;
  static constexpr auto kFields = std::tuple{
      rec::field(&Item::Id, "Id", {.flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&Item::Name, "Name"),
      rec::field(&Item::Score, "Score"),
      rec::field(&Item::Active, "Active"),
      rec::field(&Item::Ratio, "Ratio"),
      rec::field(&Item::Rank, "Rank", {.column = "item_rank"}),
      rec::field(&Item::CreatedAt, "CreatedAt", {.flags = rec::kCreatedAt}),
      rec::field(&Item::UpdatedAt, "UpdatedAt", {.flags = rec::kUpdatedAt}),
      rec::field(&Item::DeletedAt, "DeletedAt", {.flags = rec::kDeletedAt}),
  };
};

// No times and no soft delete: an unchanged update really changes nothing.
struct Plain {
  int64_t Id = 0;
  std::string Name;
  static constexpr auto kFields = std::tuple{
      rec::field(&Plain::Id, "Id", {.flags = rec::kKey | rec::kAutoIncrement}),
      rec::field(&Plain::Name, "Name"),
  };
};

OpenOptions options_for(const testsupport::ScratchDatabase& scratch) {
  OpenOptions o;
  o.dialect = scratch.dialect();
  o.source = scratch.source();
  o.limits.max_idle = 2;
  o.limits.max_open = 4;
  o.log_level = LogLevel::kSilent;
  return o;
}

class RecordLayer : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::ScratchDatabase>(GetParam(), "sql_records");
    auto db = Database::Open(options_for(*scratch_));
    ASSERT_TRUE(db) << db.error().message;
    db_ = *db;
    items_ = "sql_item";
    plain_ = "sql_plain";
    const bool my = GetParam() == Dialect::kMysql;
    const std::string id = my ? "BIGINT AUTO_INCREMENT PRIMARY KEY" : "BIGSERIAL PRIMARY KEY";
    const std::string ts = my ? "DATETIME NULL" : "TIMESTAMP NULL";
    ASSERT_TRUE(
        db_->Exec({"CREATE TABLE " + items_ + " (id " + id + ", name VARCHAR(64), score BIGINT, active " +
                   (my ? "TINYINT(1)" : "BOOLEAN") + ", ratio DOUBLE PRECISION, item_rank BIGINT NULL, created_at " +
                   ts + ", updated_at " + ts + ", deleted_at " + ts + ")"}));
    ASSERT_TRUE(db_->Exec({"CREATE TABLE " + plain_ + " (id " + id + ", name VARCHAR(64))"}));
  }
  Query items() const { return From<Item>(GetParam(), items_); }
  Item create(std::string name, int64_t score) {
    Item it;
    it.Name = std::move(name);
    it.Score = score;
    it.Active = true;
    it.Ratio = 0.5;
    auto r = db_->Create(items_, it);
    EXPECT_TRUE(r) << r.error().message;
    return it;
  }

  std::unique_ptr<testsupport::ScratchDatabase> scratch_;  // outlives db_
  std::shared_ptr<Database> db_;
  std::string items_, plain_;
};

TEST_P(RecordLayer, CreateFillsKeyAndTimesAndReadsBack) {
  Item a = create("alpha", 7);
  Item b = create("beta", 9);
  EXPECT_GT(a.Id, 0);
  EXPECT_EQ(b.Id, a.Id + 1);
  EXPECT_FALSE(a.CreatedAt.is_zero());
  EXPECT_EQ(a.CreatedAt, a.UpdatedAt);

  Item got;
  ASSERT_TRUE(db_->First(items().WhereKey(b.Id), got));
  EXPECT_EQ(got.Id, b.Id);
  EXPECT_EQ(got.Name, "beta");
  EXPECT_EQ(got.Score, 9);
  EXPECT_TRUE(got.Active);
  EXPECT_DOUBLE_EQ(got.Ratio, 0.5);
  EXPECT_FALSE(got.Rank.has_value());
  EXPECT_EQ(got.CreatedAt.unix_seconds(), b.CreatedAt.unix_seconds());
  EXPECT_TRUE(got.DeletedAt.is_zero());
}

TEST_P(RecordLayer, SaveWritesEveryColumnOrInsertsUnderTheKey) {
  Item a = create("alpha", 7);
  a.Score = 0;  // zero values are written too
  a.Name = "renamed";
  ASSERT_EQ(db_->Save(items().WhereKey(a.Id), a.Id, a), 1);
  Item got;
  ASSERT_TRUE(db_->First(items().WhereKey(a.Id), got));
  EXPECT_EQ(got.Name, "renamed");
  EXPECT_EQ(got.Score, 0);

  // No row has key 500: the record is inserted under it, times set.
  Item fresh;
  fresh.Name = "new";
  ASSERT_EQ(db_->Save(items().WhereKey(500), 500, fresh), 1);
  ASSERT_TRUE(db_->First(items().WhereKey(500), got));
  EXPECT_EQ(got.Name, "new");
  EXPECT_FALSE(got.CreatedAt.is_zero());

  // A live row excluded by the query's other conditions is not replaced.
  Item other;
  other.Name = "x";
  ASSERT_EQ(db_->Save(items().WhereKey(a.Id).Where("score = ?", {99}), a.Id, other), 0);
  ASSERT_TRUE(db_->First(items().WhereKey(a.Id), got));
  EXPECT_EQ(got.Name, "renamed");

  // Only a deleted row holds the key: the insert meets it.
  ASSERT_TRUE(db_->Delete(items().WhereKey(a.Id)));
  EXPECT_FALSE(db_->Save(items().WhereKey(a.Id), a.Id, other));
}

TEST_P(RecordLayer, KeysGivenByTheCallerAreNeverDrawnAgain) {
  Item a = create("first", 1);
  for (int64_t given : {a.Id + 1, a.Id + 3}) {
    Item at_key;
    at_key.Id = given;
    at_key.Name = "given";
    ASSERT_TRUE(db_->Create(items_, at_key));
  }
  // A given key below the sequence's position leaves the sequence alone.
  Item low;
  ASSERT_TRUE(db_->Save(items().WhereKey(a.Id + 2), a.Id + 2, low));
  std::vector<int64_t> drawn;
  for (int i = 0; i < 3; ++i) drawn.push_back(create("drawn", i).Id);
  EXPECT_EQ(drawn, (std::vector<int64_t>{a.Id + 4, a.Id + 5, a.Id + 6}));
}

TEST_P(RecordLayer, ValuesStayValuesWhateverTheyHold) {
  const std::string hostile = "x'); DROP TABLE " + items_ + "; -- \\ ? :p1 $1";
  Item a = create(hostile, 1);
  std::vector<Item> found;
  Query q = items();
  ASSERT_TRUE(db_->Find(q.Where(q.Column(items_, "name") + " = ?", {hostile}), found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Name, hostile);
}

TEST_P(RecordLayer, FindPagesAndCountCoversAllMatches) {
  for (int i = 0; i < 25; ++i) create("n" + std::to_string(i), i);
  Query q = items();
  q.Where(q.Column(items_, "score") + " >= ?", {5}).Order(q.Column(items_, "score") + " DESC").Limit(10).Offset(10);
  std::vector<Item> page;
  ASSERT_TRUE(db_->Find(q, page));
  ASSERT_EQ(page.size(), 10u);
  EXPECT_EQ(page.front().Score, 14);
  EXPECT_EQ(page.back().Score, 5);
  auto count = db_->Count(q);
  ASSERT_TRUE(count) << count.error().message;
  EXPECT_EQ(*count, 20);
}

TEST_P(RecordLayer, FirstOfNothingIsNotFound) {
  Item got;
  auto r = db_->First(items().WhereKey(int64_t{424242}), got);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().NotFound());
  EXPECT_EQ(r.error().message, "record not found");
}

TEST_P(RecordLayer, UpdatesSetsOnlyNonZeroFieldsAndTheUpdateTime) {
  Item a = create("alpha", 7);
  // Make the stored update time visibly old.
  Query old = items();
  ASSERT_TRUE(db_->UpdateColumns(old.WhereKey(a.Id), {{"updated_at", Value{Time::from_unix(1000000000)}}}));
  Item change;
  change.Score = 42;  // the name stays empty: it keeps its stored value
  auto n = db_->Updates(items().WhereKey(a.Id), change);
  ASSERT_TRUE(n) << n.error().message;
  EXPECT_EQ(*n, 1);
  Item got;
  ASSERT_TRUE(db_->First(items().WhereKey(a.Id), got));
  EXPECT_EQ(got.Name, "alpha");
  EXPECT_EQ(got.Score, 42);
  EXPECT_TRUE(got.Active);
  EXPECT_GT(got.UpdatedAt.unix_seconds(), 1000000000);
  EXPECT_EQ(got.CreatedAt.unix_seconds(), a.CreatedAt.unix_seconds());
}

TEST_P(RecordLayer, UnchangedUpdateCountsAsMatched) {
  Plain p;
  p.Name = "same";
  ASSERT_TRUE(db_->Create(plain_, p));
  Query q = From<Plain>(GetParam(), plain_);
  q.WhereKey(p.Id);
  for (int round = 0; round < 2; ++round) {
    auto n = db_->Updates(q, p);
    ASSERT_TRUE(n) << n.error().message;
    EXPECT_EQ(*n, 1) << "round " << round;
  }
}

TEST_P(RecordLayer, SoftDeleteHidesRowsAndKeepsThem) {
  Item a = create("a", 1), b = create("b", 2), c = create("c", 3);
  auto n = db_->Delete(items().WhereKey(std::vector<int64_t>{a.Id, b.Id}));
  ASSERT_TRUE(n) << n.error().message;
  EXPECT_EQ(*n, 2);
  // A second delete of the same rows hits nothing.
  n = db_->Delete(items().WhereKey(std::vector<int64_t>{a.Id, b.Id}));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0);
  std::vector<Item> live;
  ASSERT_TRUE(db_->Find(items(), live));
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].Id, c.Id);
  EXPECT_EQ(*db_->Count(items()), 1);
  Item gone;
  EXPECT_FALSE(db_->First(items().WhereKey(a.Id), gone));
  std::vector<Item> all;
  Query every = items();
  ASSERT_TRUE(db_->Find(every.Unscoped().Order(every.Column(items_, "id")), all));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_FALSE(all[0].DeletedAt.is_zero());
  // Updates do not reach soft-deleted rows either.
  Item change;
  change.Score = 9;
  EXPECT_EQ(*db_->Updates(items().WhereKey(a.Id), change), 0);
}

TEST_P(RecordLayer, DeleteOfRecordWithoutMarkRemovesRows) {
  Plain p;
  p.Name = "x";
  ASSERT_TRUE(db_->Create(plain_, p));
  Query q = From<Plain>(GetParam(), plain_);
  EXPECT_EQ(*db_->Delete(q.WhereKey(p.Id)), 1);
  std::vector<Plain> rest;
  ASSERT_TRUE(db_->Find(From<Plain>(GetParam(), plain_), rest));
  EXPECT_TRUE(rest.empty());
}

// Lists longer than one statement takes: every batch boundary is crossed,
// absent and repeated keys included, and exactly the rows named go.
TEST_P(RecordLayer, DeleteKeysHitsExactlyTheRowsOfALongList) {
  const bool my = GetParam() == Dialect::kMysql;
  const int64_t rows = 2 * static_cast<int64_t>(kKeysPerStatement) + 100;
  ASSERT_TRUE(db_->Exec({"INSERT INTO " + items_ + " (name, score) SELECT 'r', n FROM " +
                         (my ? "(SELECT seq AS n FROM seq_1_to_" + std::to_string(rows) + ") s"
                             : "generate_series(1, " + std::to_string(rows) + ") AS n")}));
  const auto k = static_cast<int64_t>(kKeysPerStatement);
  std::vector<int64_t> keys;
  for (int64_t id = 1; id <= k + 1; ++id) keys.push_back(id);          // the first batch and one over
  for (int64_t id = 2 * k; id <= 2 * k + 1; ++id) keys.push_back(id);  // the second boundary
  keys.push_back(5);                                                   // again, in another batch
  for (int64_t id = 0; id < k; ++id) keys.push_back(1'000'000 + id);   // absent
  keys.push_back(rows);
  ASSERT_GT(keys.size(), 2 * kKeysPerStatement);
  auto hit = DeleteKeys(*db_, items(), keys);
  ASSERT_TRUE(hit) << hit.error().message;
  EXPECT_EQ(*hit, k + 1 + 2 + 1);

  std::vector<Item> live;
  Query q = items();
  ASSERT_TRUE(db_->Find(q.Order(q.Column(items_, "id")), live));
  std::vector<int64_t> left;
  for (const auto& it : live) left.push_back(it.Id);
  std::vector<int64_t> expected;
  for (int64_t id = k + 2; id < rows; ++id)
    if (id != 2 * k && id != 2 * k + 1) expected.push_back(id);
  EXPECT_EQ(left, expected);

  // A short list is one statement as before; an empty one matches nothing.
  EXPECT_EQ(*DeleteKeys(*db_, items(), {k + 2, k + 3}), 2);
  EXPECT_EQ(*DeleteKeys(*db_, items(), {}), 0);
}

// The batches stand or fall together: a batch refused after others ran
// leaves every row as it was.
TEST_P(RecordLayer, DeleteKeysThatFailsPartWayChangesNothing) {
  const bool my = GetParam() == Dialect::kMysql;
  const int64_t rows = static_cast<int64_t>(kKeysPerStatement) + 10;
  ASSERT_TRUE(db_->Exec({"INSERT INTO " + items_ + " (name, score) SELECT 'r', n FROM " +
                         (my ? "(SELECT seq AS n FROM seq_1_to_" + std::to_string(rows) + ") s"
                             : "generate_series(1, " + std::to_string(rows) + ") AS n")}));
  // The soft delete of the last row breaks a rule of the table.
  ASSERT_TRUE(db_->Exec({"ALTER TABLE " + items_ + " ADD CONSTRAINT " + items_ +
                         "_kept CHECK (deleted_at IS NULL OR score <> " + std::to_string(rows) + ")"}));
  std::vector<int64_t> keys;
  for (int64_t id = 1; id <= rows; ++id) keys.push_back(id);
  EXPECT_FALSE(DeleteKeys(*db_, items(), keys));
  EXPECT_EQ(*db_->Count(items()), rows);
}

TEST_P(RecordLayer, WritesWithoutConditionsAreRefused) {
  create("a", 1);
  auto n = db_->Delete(items());
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().kind, Error::Kind::kUsage);
  Item change;
  change.Score = 1;
  EXPECT_FALSE(db_->Updates(items(), change));
  EXPECT_EQ(*db_->Count(items()), 1);
}

TEST_P(RecordLayer, TransactionCommitsOrRollsBack) {
  auto ok = db_->Transaction([&](Executor& tx) -> Result<void> {
    Item it;
    it.Name = "kept";
    return tx.Create(items_, it);
  });
  ASSERT_TRUE(ok) << ok.error().message;
  auto failed = db_->Transaction([&](Executor& tx) -> Result<void> {
    Item it;
    it.Name = "dropped";
    if (auto r = tx.Create(items_, it); !r) return r;
    return std::unexpected(Error{Error::Kind::kUsage, "changed my mind"});
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "changed my mind");
  EXPECT_THROW((void)db_->Transaction([&](Executor& tx) -> Result<void> {
    Item it;
    it.Name = "thrown";
    (void)tx.Create(items_, it);
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  std::vector<Item> rows;
  ASSERT_TRUE(db_->Find(items(), rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "kept");
}

TEST_P(RecordLayer, StatementErrorIsAValue) {
  auto r = db_->Exec({"SELECT no_such_column FROM " + items_});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Error::Kind::kStatement);
  EXPECT_FALSE(r.error().message.empty());
  // The connection is still good for the next statement.
  EXPECT_TRUE(db_->Count(items()));
}

TEST_P(RecordLayer, PoolKeepsAtMostMaxIdleAndWaitsAtMaxOpen) {
  OpenOptions o = options_for(*scratch_);
  o.limits.max_open = 2;
  o.limits.max_idle = 1;
  auto db = Database::Open(o);
  ASSERT_TRUE(db) << db.error().message;
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 5; ++k)
        if ((*db)->Count(items())) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 30);
  auto stats = (*db)->MainPoolStats();
  EXPECT_LE(stats.open, 1);
  EXPECT_EQ(stats.idle, 1);

  o.limits.max_idle = 0;  // none kept
  auto none = Database::Open(o);
  ASSERT_TRUE(none);
  ASSERT_TRUE((*none)->Count(items()));
  EXPECT_EQ((*none)->MainPoolStats().open, 0);
}

TEST_P(RecordLayer, ExpiredConnectionsAreNotReused) {
  OpenOptions o = options_for(*scratch_);
  o.limits.max_life_time = std::chrono::seconds(1);
  auto db = Database::Open(o);
  ASSERT_TRUE(db);
  auto pid_sql = GetParam() == Dialect::kMysql ? "SELECT CONNECTION_ID()" : "SELECT pg_backend_pid()";
  auto backend = [&] {
    int64_t id = 0;
    (void)(*db)->Raw({pid_sql}, [&](const Row& r) { id = r.Int(0); });
    return id;
  };
  const int64_t first = backend();
  EXPECT_EQ(backend(), first);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return backend() != first; }, std::chrono::seconds(10)))
      << "the connection outlived its lifetime";
}

// A restart of the server, its idle timeout or an operator's KILL closes
// connections that sit idle in the pool; statements after that must get
// live ones, however many idle ones died.
TEST_P(RecordLayer, IdleConnectionsTheServerClosedAreNotLent) {
  const bool my = GetParam() == Dialect::kMysql;
  auto backend_on = [&](Executor& on) {
    int64_t id = 0;
    auto r =
        on.Raw({my ? "SELECT CONNECTION_ID()" : "SELECT pg_backend_pid()"}, [&](const Row& row) { id = row.Int(0); });
    EXPECT_TRUE(r) << r.error().message;
    return id;
  };
  // Two connections at once, both idle afterwards.
  std::set<int64_t> idle;
  ASSERT_TRUE(db_->Transaction([&](Executor& tx) -> Result<void> {
    idle = {backend_on(tx), backend_on(*db_)};
    return {};
  }));
  ASSERT_EQ(idle.size(), 2u);
  ASSERT_EQ(db_->MainPoolStats().idle, 2);

  auto killer = Database::Open(options_for(*scratch_));
  ASSERT_TRUE(killer) << killer.error().message;
  std::string listed;
  for (int64_t id : idle) {
    const std::string n = std::to_string(id);
    ASSERT_TRUE((*killer)->Exec({my ? "KILL CONNECTION " + n : "SELECT pg_terminate_backend(" + n + ")"}));
    listed += (listed.empty() ? "" : ",") + n;
  }
  const std::string still = my ? "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + listed + ")"
                               : "SELECT count(*) FROM pg_stat_activity WHERE pid IN (" + listed + ")";
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    int64_t n = -1;
    (void)(*killer)->Raw({still}, [&](const Row& r) { n = r.Int(0); });
    return n == 0;
  }));

  for (int i = 0; i < 3; ++i) {
    auto n = db_->Count(items());
    EXPECT_TRUE(n) << "statement " << i << ": " << n.error().message;
  }
  EXPECT_EQ(idle.count(backend_on(*db_)), 0u);
}

TEST_P(RecordLayer, ResolverSendsReadsToReplicasAndWritesToSources) {
  // Source, replica and main handle differ in one session setting that a
  // statement can read back: the character set (MariaDB) or the
  // application name (PostgreSQL).
  const bool my = GetParam() == Dialect::kMysql;
  const std::string base = scratch_->source();
  auto tagged = [&](const std::string& tag) {
    return my ? base + "&charset=" + tag : base + " application_name=" + tag;
  };
  const Statement probe{my ? "SELECT @@character_set_client" : "SELECT current_setting('application_name')"};
  OpenOptions o = options_for(*scratch_);
  ResolverEntry e;
  e.sources = {tagged(my ? "ascii" : "src")};
  e.replicas = {tagged("latin1"), tagged("latin1")};
  e.policy = "random";
  e.tables = {items_};
  o.resolver = {e};
  auto db = Database::Open(o);
  ASSERT_TRUE(db) << db.error().message;
  auto served_by = [&](Access access, const std::string& table) {
    std::string tag;
    RowSink sink = [&](const Row& r) { tag = r.Text(0); };
    auto n = (*db)->Run(probe, access, table, &sink, platform::log::Logger());
    EXPECT_TRUE(n) << n.error().message;
    return tag;
  };
  EXPECT_EQ(served_by(Access::kRead, items_), "latin1");
  EXPECT_EQ(served_by(Access::kWrite, items_), my ? "ascii" : "src");
  EXPECT_EQ(served_by(Access::kRead, plain_), my ? "utf8mb4" : "");
  // The record operations route by their query's table.
  Item it;
  it.Name = "r";
  ASSERT_TRUE((*db)->Create(items_, it));
  std::vector<Item> rows;
  ASSERT_TRUE((*db)->Find(From<Item>(GetParam(), items_), rows));
  EXPECT_EQ(rows.size(), 1u);
}

TEST_P(RecordLayer, PasswordsWithQuotesAndBlanksReachTheServerIntact) {
  const bool my = GetParam() == Dialect::kMysql;
  const std::string user = testsupport::UniqueName("u");
  const std::string password = "p'a ss\\w@r:d/x";
  // The statement text needs the password as a literal: doubled quotes, and
  // for MariaDB doubled backslashes.
  std::string literal;
  for (char c : password) {
    if (c == '\'')
      literal += "''";
    else if (c == '\\' && my)
      literal += "\\\\";
    else
      literal += c;
  }
  ASSERT_TRUE(db_->Exec({my ? "CREATE USER '" + user + "'@'%' IDENTIFIED BY '" + literal + "'"
                            : "CREATE ROLE " + user + " LOGIN PASSWORD '" + literal + "'"}));
  auto base = ParseDataSource(GetParam(), scratch_->source());
  ASSERT_TRUE(base);
  std::string source;
  if (my) {
    // No database: the new user holds no rights on any, and logging in is what counts.
    source = user + ":" + password + "@tcp(" + base->host + ":" + std::to_string(base->port) + ")/";
  } else {
    std::string quoted;
    for (char c : password) {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
    source = "host=" + base->host + " port=" + std::to_string(base->port) + " user=" + user + " password='" + quoted +
             "' dbname=" + base->database + " sslmode=disable";
  }
  OpenOptions o = options_for(*scratch_);
  o.source = source;
  auto db = Database::Open(o);
  EXPECT_TRUE(db) << db.error().message;
  o.source = my ? user + ":wrongpass@tcp(" + base->host + ":" + std::to_string(base->port) + ")/"
                : "host=" + base->host + " port=" + std::to_string(base->port) + " user=" + user +
                      " password=wrongpass dbname=" + base->database;
  auto refused = Database::Open(o);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Error::Kind::kConnect);
  EXPECT_EQ(refused.error().message.find("wrongpass"), std::string::npos);
  (void)db_->Exec({my ? "DROP USER '" + user + "'@'%'" : "DROP ROLE " + user});
}

TEST_P(RecordLayer, SqlLogWritesPlaceholdersNeverValues) {
  const auto dir = std::filesystem::temp_directory_path() / testsupport::UniqueName("log");
  auto out = std::make_shared<platform::log::Output>();
  ASSERT_TRUE(out->Setup({"", dir.string(), "info", "file", 1024}));
  OpenOptions o = options_for(*scratch_);
  o.log_level = LogLevel::kInfo;
  o.log = out->Log();
  auto db = Database::Open(o);
  ASSERT_TRUE(db);
  const std::string secret = "v4lue-that-must-not-be-logged";
  Query q = From<Item>(GetParam(), items_);
  std::vector<Item> rows;
  ASSERT_TRUE((*db)->Find(q.Where(q.Column(items_, "name") + " = ?", {secret}), rows,
                          out->Log().With("X-Request-Id", "req-77")));
  (void)(*db)->Exec({"SELECT broken FROM nowhere_at_all WHERE x = ?", {Value{secret}}});
  ASSERT_TRUE(out->Setup({"", "", "info", "", 0}));  // flushes and closes the file
  std::stringstream text;
  for (const auto& f : std::filesystem::directory_iterator(dir)) text << std::ifstream(f.path()).rdbuf();
  const std::string log = text.str();
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
  EXPECT_NE(log.find(GetParam() == Dialect::kMysql ? "` = ?" : "\" = $1"), std::string::npos) << log;
  EXPECT_NE(log.find("req-77"), std::string::npos) << log;
  EXPECT_NE(log.find("nowhere_at_all"), std::string::npos) << log;
  std::filesystem::remove_all(dir);
}

TEST_P(RecordLayer, SlowStatementsAreFlaggedAtWarnLevel) {
  const auto dir = std::filesystem::temp_directory_path() / testsupport::UniqueName("slowlog");
  auto out = std::make_shared<platform::log::Output>();
  ASSERT_TRUE(out->Setup({"", dir.string(), "info", "file", 1024}));
  OpenOptions o = options_for(*scratch_);
  o.log_level = LogLevelFor(platform::log::Level::kWarn);
  o.log = out->Log();
  // Far above what the count takes on a busy machine, far below the sleep.
  o.slow_threshold = std::chrono::milliseconds(300);
  auto db = Database::Open(o);
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->Count(From<Item>(GetParam(), items_)));  // fast: not written at warn level
  ASSERT_TRUE((*db)->Raw({GetParam() == Dialect::kMysql ? "SELECT sleep(0.6)" : "SELECT 1 FROM pg_sleep(0.6)"},
                         [](const Row&) {}));
  ASSERT_TRUE(out->Setup({"", "", "info", "", 0}));
  std::stringstream text;
  for (const auto& f : std::filesystem::directory_iterator(dir)) text << std::ifstream(f.path()).rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find("SLOW SQL >= 300ms"), std::string::npos) << log;
  EXPECT_NE(log.find("sleep(0.6)"), std::string::npos) << log;
  EXPECT_EQ(log.find("count(*)"), std::string::npos) << log;
  std::filesystem::remove_all(dir);
}

TEST_P(RecordLayer, ClosedPortIsAConnectError) {
  OpenOptions o = options_for(*scratch_);
  o.source = GetParam() == Dialect::kMysql
                 ? "u:secretpw@tcp(127.0.0.1:1)/d?timeout=1s"
                 : "host=127.0.0.1 port=1 user=u password=secretpw dbname=d connect_timeout=1";
  auto db = Database::Open(o);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, Error::Kind::kConnect);
  EXPECT_EQ(db.error().message.find("secretpw"), std::string::npos);
}

// What a writer told: the rows lost, the outages and the rows given up.
struct WrittenRows {
  std::mutex mu;
  std::vector<Error> failures, outages;
  std::vector<std::size_t> dropped;
  RowWriter::Reports reports() {
    return {.failed =
                [this](const Error& e) {
                  std::lock_guard lock(mu);
                  failures.push_back(e);
                },
            .unreachable =
                [this](const Error& e) {
                  std::lock_guard lock(mu);
                  outages.push_back(e);
                },
            .dropped =
                [this](std::size_t n) {
                  std::lock_guard lock(mu);
                  dropped.push_back(n);
                }};
  }
  std::size_t failed_count() {
    std::lock_guard lock(mu);
    return failures.size();
  }
  std::size_t outage_count() {
    std::lock_guard lock(mu);
    return outages.size();
  }
};

std::vector<std::string> names_of(Database& db, const std::string& table) {
  std::vector<std::string> names;
  auto read =
      db.Raw({"SELECT name FROM " + table + " ORDER BY id"}, [&](const Row& row) { names.push_back(row.Text(0)); });
  EXPECT_TRUE(read) << read.error().message;
  return names;
}

TEST_P(RecordLayer, RowWriterStoresTheRowsOfAWindowTogetherAndInOrder) {
  WrittenRows told;
  auto options = RowWriter::OptionsFor<Plain>(plain_);
  options.window = std::chrono::seconds(1);
  options.most_per_statement = 7;
  RowWriter rows(options, told.reports());
  std::vector<std::string> handed;
  for (int i = 0; i < 3; ++i) {
    handed.push_back("first" + std::to_string(i));
    rows.Add(db_, Plain{.Name = handed.back()});
  }
  // Nothing goes in before the window ends; then all three at once, in one
  // statement (a count of 1 or 2 is never seen).
  EXPECT_TRUE(names_of(*db_, plain_).empty());
  std::size_t seen = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    seen = names_of(*db_, plain_).size();
    EXPECT_TRUE(seen == 0 || seen == 3) << seen;
    return seen != 0;
  }));
  // More rows than one statement takes go in several, still in order.
  for (int i = 0; i < 30; ++i) {
    handed.push_back("more" + std::to_string(i));
    rows.Add(db_, Plain{.Name = handed.back()});
  }
  EXPECT_EQ(rows.Stop(std::chrono::steady_clock::now() + std::chrono::seconds(10)), 0u);
  EXPECT_EQ(names_of(*db_, plain_), handed);
  EXPECT_EQ(told.failed_count(), 0u);
  // A stopped writer takes no more rows and says so.
  rows.Add(db_, Plain{.Name = "late"});
  EXPECT_EQ(told.failed_count(), 1u);
  EXPECT_EQ(names_of(*db_, plain_).size(), handed.size());
}

TEST_P(RecordLayer, RowWriterCostsARowTheTableRefusesOnlyThatRow) {
  WrittenRows told;
  auto options = RowWriter::OptionsFor<Plain>(plain_);
  options.window = std::chrono::milliseconds(200);
  RowWriter rows(options, told.reports());
  rows.Add(db_, Plain{.Name = "a"});
  rows.Add(db_, Plain{.Name = std::string(200, 'x')});  // the column holds 64
  rows.Add(db_, Plain{.Name = "b"});
  EXPECT_EQ(rows.Stop(std::chrono::steady_clock::now() + std::chrono::seconds(10)), 0u);
  EXPECT_EQ(names_of(*db_, plain_), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(told.failed_count(), 1u);
  EXPECT_EQ(told.failures[0].kind, Error::Kind::kStatement);
}

TEST_P(RecordLayer, RowWriterKeepsTheRowsOfAServerItCannotReachAndCountsWhatOutlivesTheStop) {
  OpenOptions o = options_for(*scratch_);
  o.source = GetParam() == Dialect::kMysql
                 ? "u:secretpw@tcp(127.0.0.1:1)/d?timeout=1s"
                 : "host=127.0.0.1 port=1 user=u password=secretpw dbname=d connect_timeout=1";
  o.check_connection = false;
  auto unreachable = Database::Open(o);
  ASSERT_TRUE(unreachable) << unreachable.error().message;
  WrittenRows told;
  auto options = RowWriter::OptionsFor<Plain>(plain_);
  options.window = std::chrono::milliseconds(50);
  {
    RowWriter rows(options, told.reports());
    rows.Add(*unreachable, Plain{.Name = "a"});
    rows.Add(*unreachable, Plain{.Name = "b"});
    rows.Add(db_, Plain{.Name = "c"});
    // Tried again until the stop's time is up, then counted as not written.
    EXPECT_EQ(rows.Stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(1500)), 2u);
  }
  EXPECT_EQ(told.failed_count(), 0u);
  ASSERT_EQ(told.outage_count(), 1u);  // one line for the outage, not one per row or try
  EXPECT_EQ(told.outages[0].kind, Error::Kind::kConnect);
  EXPECT_EQ(names_of(*db_, plain_), std::vector<std::string>{"c"});

  // Rows still waiting for their window when the stop's time is up are not written.
  options.window = std::chrono::seconds(30);
  RowWriter slow(options, told.reports());
  slow.Add(db_, Plain{.Name = "d"});
  slow.Add(db_, Plain{.Name = "e"});
  EXPECT_EQ(slow.Stop(std::chrono::steady_clock::now()), 2u);
  EXPECT_EQ(names_of(*db_, plain_), std::vector<std::string>{"c"});
}

// A database that went down (its connections closed, new ones refused):
// the rows handed meanwhile wait in their order and go in once it is back,
// the rows of another handle go on, and past the bound a row is given up
// at once, only counted.
TEST_P(RecordLayer, RowWriterRowsWaitThroughAnOutageAndGoInOnceTheServerIsBack) {
  testsupport::TcpProxy proxy(scratch_->port());
  OpenOptions o = options_for(*scratch_);
  o.source = scratch_->SourceThrough(proxy.port());
  auto cut = Database::Open(o);
  ASSERT_TRUE(cut) << cut.error().message;
  WrittenRows told;
  auto options = RowWriter::OptionsFor<Plain>(plain_);
  options.window = std::chrono::milliseconds(20);
  options.capacity = 5;
  // No try while the test hands its rows: the bound is met exactly.
  options.first_retry = options.last_retry = std::chrono::seconds(1);
  RowWriter rows(options, told.reports());

  // The handle keeps the connection it was opened with: the cut breaks it.
  proxy.Cut();
  rows.Add(*cut, Plain{.Name = "r0"});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return told.outage_count() == 1; }));
  // Goes in with the next try of the lost handle's rows, which fails again.
  rows.Add(db_, Plain{.Name = "other"});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return names_of(*db_, plain_).size() == 1; }));
  for (int i = 1; i < 8; ++i) rows.Add(*cut, Plain{.Name = "r" + std::to_string(i)});  // r5..r7: past the bound
  EXPECT_EQ(rows.Waiting(), 5u);

  proxy.Resume();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return names_of(*db_, plain_).size() == 6; }, std::chrono::seconds(10)))
      << rows.Waiting() << " waiting, " << told.failed_count() << " failed, " << names_of(*db_, plain_).size()
      << " written, " << told.outage_count() << " outages";
  EXPECT_EQ(names_of(*db_, plain_), (std::vector<std::string>{"other", "r0", "r1", "r2", "r3", "r4"}));
  EXPECT_EQ(rows.Stop(std::chrono::steady_clock::now() + std::chrono::seconds(5)), 0u);
  EXPECT_EQ(told.failed_count(), 0u);
  EXPECT_EQ(told.outage_count(), 1u);
  EXPECT_EQ(told.dropped, std::vector<std::size_t>{3});  // told once, when it answered again
  EXPECT_EQ(RowWriter::DroppedText(options, 3),
            "3 rows of " + plain_ + " dropped: 5 were already waiting for a database that could not be reached");
}

INSTANTIATE_TEST_SUITE_P(Servers, RecordLayer, ::testing::Values(Dialect::kMysql, Dialect::kPostgres),
                         [](const auto& info) { return std::string(DriverName(info.param)); });

TEST(SqlServer, ClosedPortIsAConnectError) {
  OpenOptions o;
  o.dialect = Dialect::kSqlServer;
  o.source = "sqlserver://sa:secretpw@127.0.0.1:1?database=d&connection+timeout=1";
  auto db = Database::Open(o);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, Error::Kind::kConnect);
  EXPECT_EQ(db.error().message.find("secretpw"), std::string::npos);
}

}  // namespace
