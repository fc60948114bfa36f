// Costs of the record layer:
//  - binding a 10-field search record from a query string and resolving its
//    search tags into a rendered page query (no database);
//  - one paged list of 20 rows of a 10-column record against MariaDB
//    through the record layer, and the same SELECT issued directly through
//    SOCI on one open session. The ratio of the two is the layer's cost.
// Needs BRANDEL_MYSQL_SOURCE (eval "$(scripts/services start)").
#include <benchmark/benchmark.h>
#include <soci/mysql/soci-mysql.h>
#include <soci/soci.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "common/dto/pagination.h"
#include "common/dto/search.h"
#include "platform/http/bind.h"
#include "platform/http/context.h"
#include "platform/sql/data_source.h"
#include "platform/sql/database.h"

namespace {

namespace dto = common::dto;
namespace sql = platform::sql;
namespace rec = platform::record;
using rec::field;

// Binding goes by the `.json` names and the condition by the `.search` tags, so each query
// parameter reaches its column through this one table. ScoreMin and ScoreMax share the column
// score, one as a lower and one as an upper bound: 10 and 90 ask for scores from 10 to 90, both
// ends included. Paging carries the tag "-" and is applied separately through Paginate.
struct Search10 {
  dto::Pagination Paging;
  std::string Name, Title, Status;
  int64_t ScoreMin = 0, ScoreMax = 0, Level = 0, CreateBy = 0;
  std::vector<int64_t> Ids;
  std::string Order;
  static constexpr auto kFields = std::tuple{
      field(&Search10::Paging, "Paging", {.search = "-", .flags = rec::kEmbedded}),
      field(&Search10::Name, "Name", {.json = "name", .search = "type:contains;column:name;table:bench_row"}),
      field(&Search10::Title, "Title", {.json = "title", .search = "type:startswith;column:title;table:bench_row"}),
      field(&Search10::Status, "Status", {.json = "status", .search = "type:exact;column:status;table:bench_row"}),
      field(&Search10::ScoreMin, "ScoreMin", {.json = "scoreMin", .search = "type:gte;column:score;table:bench_row"}),
      field(&Search10::ScoreMax, "ScoreMax", {.json = "scoreMax", .search = "type:lte;column:score;table:bench_row"}),
      field(&Search10::Level, "Level", {.json = "level", .search = "type:exact;column:level;table:bench_row"}),
      field(&Search10::CreateBy, "CreateBy",
            {.json = "createBy", .search = "type:exact;column:create_by;table:bench_row"}),
      field(&Search10::Ids, "Ids", {.json = "ids", .search = "type:in;column:id;table:bench_row"}),
      field(&Search10::Order, "Order", {.json = "order", .search = "type:order;column:id;table:bench_row"}),
  };
};

void BM_BindAndMakeCondition(benchmark::State& state) {
  platform::http::Request r;
  r.method = "GET";
  // The parameter names must match the `.json` names in Search10. ids comes three times to fill
  // the vector for the "in" condition.
  r.target =
      "/api/v1/bench?pageIndex=3&pageSize=20&name=ab&title=t&status=2&scoreMin=10&scoreMax=90&level=3&createBy=1"
      "&ids=1&ids=2&ids=3&order=desc";
  for (auto _ : state) {
    // The inner Request(r) is a temporary copy, so r stays whole for the next iteration. The time
    // of that copy is part of the result.
    platform::http::Context c{platform::http::Request(r)};
    Search10 s;
    if (!platform::http::bind::Bind(c, s)) state.SkipWithError("bind failed");
    sql::Query q(sql::Dialect::kMysql);
    q.SetTable("bench_row").SetKey("id").SetSoftDelete("deleted_at");
    q.Apply(dto::MakeCondition(dto::Search(s), sql::Dialect::kMysql))
        .Apply(dto::Paginate(s.Paging.GetPageSize(), s.Paging.GetPageIndex()));
    benchmark::DoNotOptimize(q.SelectSql({"id", "name"}));
  }
}
BENCHMARK(BM_BindAndMakeCondition);

// ------------------------------------------------------------ paged list

struct BenchRow {
  // The order of the fields matters beyond this record: the select list is built from its columns,
  // and direct_page reads them by position. Moving or inserting a field means renumbering the
  // indexes there.
  int64_t Id = 0;
  std::string Name, Title, Status;
  int64_t Score = 0, Level = 0;
  double Ratio = 0;
  int64_t CreateBy = 0;
  rec::Time CreatedAt, DeletedAt;
  static constexpr auto kFields = std::tuple{
      field(&BenchRow::Id, "Id", {.flags = rec::kKey | rec::kAutoIncrement}),
      field(&BenchRow::Name, "Name"),
      field(&BenchRow::Title, "Title"),
      field(&BenchRow::Status, "Status"),
      field(&BenchRow::Score, "Score"),
      field(&BenchRow::Level, "Level"),
      field(&BenchRow::Ratio, "Ratio"),
      field(&BenchRow::CreateBy, "CreateBy"),
      field(&BenchRow::CreatedAt, "CreatedAt", {.flags = rec::kCreatedAt}),
      field(&BenchRow::DeletedAt, "DeletedAt", {.flags = rec::kDeletedAt}),
  };
};

// direct_page binds its values by position, score first and status second, so these two conditions
// have to render in that order.
struct PageSearch {
  int64_t ScoreMin = 0;
  std::string Status;
  static constexpr auto kFields = std::tuple{
      field(&PageSearch::ScoreMin, "ScoreMin", {.search = "type:gte;column:score;table:bench_row"}),
      field(&PageSearch::Status, "Status", {.search = "type:exact;column:status;table:bench_row"}),
  };
};

// Holds both routes to the same table. When the set-up fails early, db stays null and error says
// why; the benchmarks test db before they touch either route.
struct Fixture {
  std::shared_ptr<sql::Database> db;
  std::unique_ptr<soci::session> direct;
  std::string error;

  Fixture() {
    const char* source = std::getenv("BRANDEL_MYSQL_SOURCE");
    if (!source) {
      error = "BRANDEL_MYSQL_SOURCE is not set: run eval \"$(scripts/services start)\" first";
      return;
    }
    sql::OpenOptions o;
    o.dialect = sql::Dialect::kMysql;
    o.source = source;
    o.limits.max_idle = 2;
    o.log_level = sql::LogLevel::kSilent;
    auto opened = sql::Database::Open(o);
    if (!opened) {
      error = opened.error().message;
      return;
    }
    db = *opened;
    auto ds = sql::ParseDataSource(sql::Dialect::kMysql, source);
    direct = std::make_unique<soci::session>(soci::mysql, "host=" + ds->host + " port=" + std::to_string(ds->port) +
                                                              " user=" + ds->user + " password=" + ds->password +
                                                              " db=" + ds->database);
    (void)db->Exec({"DROP TABLE IF EXISTS bench_row"});
    (void)db->Exec(
        {"CREATE TABLE bench_row (id BIGINT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(64), title "
         "VARCHAR(64), status VARCHAR(8), score BIGINT, level BIGINT, ratio DOUBLE, create_by BIGINT, "
         "created_at DATETIME NULL, deleted_at DATETIME NULL)"});
    (void)db->Transaction([](sql::Executor& tx) -> sql::Result<void> {
      // The values repeat with fixed periods so that the size of a result is known. Of the 1000
      // rows, 333 have status "1", and 33 of those score below 10, which leaves 300 for
      // page_query. Page 3 of 20 therefore skips 40 rows and is always full.
      for (int i = 0; i < 1000; ++i) {
        BenchRow r;
        r.Name = "name " + std::to_string(i);
        r.Title = "title " + std::to_string(i % 37);
        r.Status = std::to_string(i % 3);
        r.Score = i % 100;
        r.Level = i % 7;
        r.Ratio = i / 10.0;
        r.CreateBy = i % 5;
        // The first failed insert ends the seeding with its error. The constructor drops that
        // result, so a short table shows up only in the benchmarks' checks for 20 rows.
        if (auto c = tx.Create("bench_row", r); !c) return c;
      }
      return {};
    });
  }
  // db is null when the set-up failed, and then there is no table to drop.
  ~Fixture() {
    if (db) (void)db->Exec({"DROP TABLE IF EXISTS bench_row"});
  }
};

// The first caller opens the connections and seeds the table, before its timed loop begins; later
// callers share the result. A failed set-up is kept too, so each benchmark that needs the database
// is skipped with the same message.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The values 10 and "1" are repeated in direct_page and must be changed in both places, or the two
// routes read different rows.
sql::Query page_query() {
  PageSearch s;
  s.ScoreMin = 10;
  s.Status = "1";
  sql::Query q = sql::From<BenchRow>(sql::Dialect::kMysql, "bench_row");
  // Paginate takes the page size first and the page index second.
  q.Apply(dto::MakeCondition(dto::Search(s), sql::Dialect::kMysql)).Apply(dto::Paginate(20, 3));
  return q;
}

// The layer's own work of a page list without the database: scopes and rendering.
void BM_PageQueryRender(benchmark::State& state) {
  for (auto _ : state) {
    sql::Query q = page_query();
    sql::Statement st = q.SelectSql(sql::ShapeOf<BenchRow>().columns);
    // Only the text is converted to SOCI's placeholders here; the statement's bound values play no
    // part.
    benchmark::DoNotOptimize(sql::RenderPlaceholders(st.sql, sql::Dialect::kMysql, sql::PlaceholderStyle::kSoci));
  }
}
BENCHMARK(BM_PageQueryRender);

void BM_PagedListRecordLayer(benchmark::State& state) {
  auto& f = fixture();
  if (!f.db) return state.SkipWithError(f.error.c_str());
  // The vector outlives the loop, so its storage can be reused. The check for 20 rows after the
  // loop sees what the last iteration left.
  std::vector<BenchRow> rows;
  for (auto _ : state) {
    sql::Query q = page_query();  // scopes and rendering are part of the layer's cost
    if (!f.db->Find(q, rows)) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(rows.data());
  }
  if (rows.size() != 20) state.SkipWithError("expected 20 rows");
}
// Wall-clock time is reported because the thread mostly waits for the server, which its CPU time
// would not show.
BENCHMARK(BM_PagedListRecordLayer)->UseRealTime();

// The very SELECT that the layer sends, with the same bound values, read
// field by field into the same records.
void direct_page(soci::session& s, std::vector<BenchRow>& rows) {
  // Rendered once, on the first call, and reused: the direct route pays for no query building
  // afterwards. Only score and status are bound below, so the page's limits have to be in the text
  // itself.
  static const std::string text = sql::RenderPlaceholders(page_query().SelectSql(sql::ShapeOf<BenchRow>().columns).sql,
                                                          sql::Dialect::kMysql, sql::PlaceholderStyle::kSoci);
  // SOCI binds these by reference, so both variables must live until the statement has run.
  long long score_min = 10;
  std::string status = "1";
  soci::session* session = &s;
  {
    rows.clear();
    soci::row row;
    soci::statement stmt = (session->prepare << text, soci::use(score_min), soci::use(status), soci::into(row));
    // Without an argument, execute fetches nothing; the first row comes from the first fetch
    // below.
    stmt.execute();
    while (stmt.fetch()) {
      BenchRow r;
      // SOCI's get does not convert between types: the requested type must fit the column's, long
      // long for BIGINT and double for DOUBLE, or it throws.
      r.Id = row.get<long long>(0);
      r.Name = row.get<std::string>(1);
      r.Title = row.get<std::string>(2);
      r.Status = row.get<std::string>(3);
      r.Score = row.get<long long>(4);
      r.Level = row.get<long long>(5);
      r.Ratio = row.get<double>(6);
      r.CreateBy = row.get<long long>(7);
      // created_at may be NULL, and reading a NULL without a default throws, so the indicator is
      // tested first.
      if (row.get_indicator(8) != soci::i_null) {
        std::tm tm = row.get<std::tm>(8);
        // With -1, mktime works out daylight saving itself. It reads the fields as local time.
        tm.tm_isdst = -1;
        r.CreatedAt = rec::Time::from_unix(std::mktime(&tm));
      }
      rows.push_back(std::move(r));
    }
  }
}

void BM_PagedListDirectSoci(benchmark::State& state) {
  auto& f = fixture();
  if (!f.db) return state.SkipWithError(f.error.c_str());
  std::vector<BenchRow> rows;
  for (auto _ : state) {
    // The same open session serves every iteration, so neither connecting nor taking a session
    // from a pool is timed.
    direct_page(*f.direct, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  if (rows.size() != 20) state.SkipWithError("expected 20 rows");
}
BENCHMARK(BM_PagedListDirectSoci)->UseRealTime();

// Both ways in turn within each iteration, so that the machine's load
// weighs on both alike; the counters give the mean of each and their ratio.
void BM_PagedListRatio(benchmark::State& state) {
  auto& f = fixture();
  if (!f.db) return state.SkipWithError(f.error.c_str());
  using Clock = std::chrono::steady_clock;
  Clock::duration layer{}, direct{};
  std::vector<BenchRow> a, b;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // page_query runs inside the timed span, so building and rendering the query count towards the
    // layer in every iteration.
    if (!f.db->Find(page_query(), a)) state.SkipWithError("query failed");
    const auto t1 = Clock::now();
    direct_page(*f.direct, b);
    const auto t2 = Clock::now();
    layer += t1 - t0;
    direct += t2 - t1;
  }
  if (a.size() != 20 || b.size() != 20) state.SkipWithError("expected 20 rows");
  const double n = static_cast<double>(state.iterations());
  state.counters["layer_us"] = std::chrono::duration<double, std::micro>(layer).count() / n;
  state.counters["direct_us"] = std::chrono::duration<double, std::micro>(direct).count() / n;
  // This divides total by total, which equals the ratio of the two means: 300 us against 200 us
  // gives 1.5. Slow iterations weigh more than they would in a mean of single ratios.
  state.counters["ratio"] = std::chrono::duration<double>(layer) / std::chrono::duration<double>(direct);
}
BENCHMARK(BM_PagedListRatio)->UseRealTime();

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
