// The job record routes on the shared handler shell, against the server
// named by kJobsTestDriver: their answers, log lines, data scopes
// and the data-scope loader ahead of every route but the create.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "answer.h"
#include "app/jobs/apis/sys_job.h"
#include "common/actions/permission.h"
#include "common/global/settings.h"
#include "common/middleware/auth/auth.h"
#include "common/middleware/middleware.h"
#include "platform/sql/database.h"
#include "scratch_db.h"
#include "stdout_capture.h"
#include "test_driver.h"

namespace {

using testsupport::Msg;

namespace actions = common::actions;
namespace models = app::jobs::models;
namespace http = platform::http;
namespace sql = platform::sql;
using H = app::jobs::apis::SysJob;

// The failing-statement test below writes sys_job out in its ALTER statements, so a change of this
// name has to be made there too.
constexpr const char* kTable = "sys_job";

// Set once at static initialization. The scratch database, the column types and the query builder
// all take their dialect from here, so they cannot disagree.
const sql::Dialect kDialect = *sql::DialectOf(kJobsTestDriver);

// A failed open is only a non-fatal failure here and comes back as null, so the caller has to stop
// on its own, as SetUp does with its ASSERT on db_. The error text is read only when the
// expectation fails.
std::shared_ptr<sql::Database> open(const std::string& source) {
  sql::OpenOptions o;
  o.dialect = kDialect;
  o.source = source;
  o.limits.max_idle = 2;
  auto db = sql::Database::Open(o);
  EXPECT_TRUE(db) << db.error().message;
  return db ? *db : nullptr;
}

// Calls the handlers directly, with a context filled by hand in place of the middleware chain. The
// scratch database lasts for the suite while the job table is created and dropped around each
// test, so ids start at 1 every time; the scope tests and the loader test rely on that.
class JobRoutes : public ::testing::Test {
 protected:
  // The table name sits in the search tags, so the suite has a database of
  // its own to keep parallel runs apart.
  static void SetUpTestSuite() { space_ = std::make_unique<testsupport::ScratchDatabase>(kDialect, "test_job_routes"); }
  // DataScopes inherits both suite hooks and the same static pointer, so each suite creates the
  // database again under the same name. The reset has to end the first one before the next suite
  // starts.
  static void TearDownTestSuite() { space_.reset(); }

  // An ASSERT that fails here skips the test body, but gtest still runs TearDown, which is why
  // that one checks db_ for null.
  void SetUp() override {
    ASSERT_TRUE(space_);
    db_ = open(space_->source());
    ASSERT_TRUE(db_);
    const bool my = kDialect == sql::Dialect::kMysql;
    const std::string ts = my ? "DATETIME NULL" : "TIMESTAMP NULL";
    // The create route answers with the new key, so the server has to generate job_id itself:
    // AUTO_INCREMENT on MySQL, BIGSERIAL otherwise. The three date columns allow NULL because a
    // row without a deletion date is a live one.
    ASSERT_TRUE(db_->Exec({std::string("CREATE TABLE ") + kTable + " (job_id " +
                           (my ? "BIGINT AUTO_INCREMENT PRIMARY KEY" : "BIGSERIAL PRIMARY KEY") +
                           ", job_name VARCHAR(64), job_group VARCHAR(64), job_type BIGINT, cron_expression "
                           "VARCHAR(64), invoke_target VARCHAR(255), args VARCHAR(255), misfire_policy BIGINT, "
                           "concurrent BIGINT, status BIGINT, entry_id BIGINT, create_by BIGINT, update_by BIGINT, "
                           "created_at " +
                           ts + ", updated_at " + ts + ", deleted_at " + ts + ")"}));
  }
  void TearDown() override {
    if (db_) (void)db_->Exec({std::string("DROP TABLE ") + kTable});
  }

  // Runs a handler on one request; the answer's JSON, null when it wrote none.
  boost::json::value call(const http::HandlerFunc& h, std::string method, std::string target, std::string body = {},
                          http::Params params = {}, int64_t caller = 7, bool with_db = true,
                          std::optional<actions::DataPermission> scope = std::nullopt) {
    // No routing takes place: the handler is picked by the caller, and a path id reaches it only
    // through `params`. That is why many tests pass "/x" as the target. The query string of the
    // target still counts, as the paging tests show.
    http::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.body = std::move(body);
    if (!r.body.empty()) r.headers.emplace_back("Content-Type", "application/json");
    http::Context c(std::move(r));
    c.SetRoute("/api/v1/sysjob/:id", std::move(params), nullptr);
    // Leaving the key out, rather than storing a null handle, is the case that the
    // missing-database test asks for.
    if (with_db) c.Set("db", db_);
    c.Set(std::string(common::middleware::kSettingsKey), settings_);  // as the chain's database step does
    // The identity claim is what a create stores as CreateBy and an update as UpdateBy; 7 is the
    // caller unless a test names another.
    c.Set(std::string(common::middleware::kJwtPayloadKey), common::middleware::Claims{{"identity", caller}});
    // Stands in for the data-scope loader, which does not run here. Without a scope the key stays
    // unset and the handler sees the rows of all creators.
    if (scope) c.Set(std::string(actions::kDataPermissionKey), *scope);
    h(c);
    // An empty body is not valid JSON and parsing it would throw, so a handler that wrote nothing
    // is told by null.
    if (!c.Written()) return nullptr;
    // Failures also travel with HTTP status 200; the outcome is the `code` field inside the JSON.
    // An update of a missing id, for example, arrives as status 200 with code 403.
    EXPECT_EQ(c.StatusCode(), 200);
    return boost::json::parse(c.GetResponse().body);
  }

  // Reads the row past the handlers. Unscoped is needed because the delete only marks rows:
  // without it the query would skip the marked ones and the DeletedAt checks could not see them.
  models::SysJob stored(int64_t id) {
    models::SysJob n;
    sql::Query q = sql::From<models::SysJob>(kDialect, kTable);
    EXPECT_TRUE(db_->First(q.Unscoped().WhereKey(id), n));
    return n;
  }

  static inline std::unique_ptr<testsupport::ScratchDatabase> space_;
  std::shared_ptr<sql::Database> db_;
  // The settings the requests carry.
  std::shared_ptr<const common::global::Settings> settings_ = std::make_shared<const common::global::Settings>();
  void (*index_)(http::Context&) = H::GetPage;
  void (*view_)(http::Context&) = H::Get;
  void (*create_)(http::Context&) = H::Insert;
  void (*update_)(http::Context&) = H::Update;
  void (*delete_)(http::Context&) = H::Delete;
};

int64_t code(const boost::json::value& v) { return v.at("code").as_int64(); }
// One walk through all five routes on the same three rows. The steps build on each other: the last
// list count of 1 is the three creates less the two deletes, so a step added in between has to
// keep those numbers in mind.
TEST_F(JobRoutes, ListGetCreateUpdateDelete) {
  // create: the caller becomes the creator
  std::vector<int64_t> ids;
  for (const char* name : {"apple pie", "apple tart", "banana"}) {
    auto a = call(create_, "POST", "/api/v1/sysjob", std::string(R"({"jobName":")") + name + R"(","status":1})");
    ASSERT_EQ(code(a), 200) << a;
    EXPECT_EQ(Msg(a), "创建成功");
    // The data of a create is the new row's key. Later steps go by position: ids[0] is apple pie,
    // ids[1] apple tart, ids[2] banana.
    ids.push_back(a.at("data").as_int64());
  }
  EXPECT_GT(ids[0], 0);
  EXPECT_EQ(stored(ids[0]).CreateBy, 7);
  EXPECT_FALSE(stored(ids[0]).CreatedAt.is_zero());

  // page with a search
  auto page = call(index_, "GET", "/api/v1/sysjob?jobName=apple&pageIndex=1&pageSize=1");
  ASSERT_EQ(code(page), 200) << page;
  EXPECT_EQ(Msg(page), "查询成功");
  // The count covers the whole search and not the page: two names contain "apple", while
  // pageSize=1 leaves a single row in the list.
  EXPECT_EQ(page.at("data").at("count").as_int64(), 2);
  EXPECT_EQ(page.at("data").at("pageIndex").as_int64(), 1);
  EXPECT_EQ(page.at("data").at("pageSize").as_int64(), 1);
  ASSERT_EQ(page.at("data").at("list").as_array().size(), 1u);
  // list rows are stored jobs: the row's own keys, never its deletion mark
  const auto& row = page.at("data").at("list").as_array()[0].as_object();
  EXPECT_EQ(row.at("createBy").as_int64(), 7);
  EXPECT_TRUE(row.contains("entry_id"));
  EXPECT_FALSE(row.contains("entryId") || row.contains("deletedAt") || row.contains("DeletedAt"));
  // no paging parameters, or zeros: page 1 of 10
  auto all = call(index_, "GET", "/api/v1/sysjob?pageIndex=0&pageSize=0");
  EXPECT_EQ(all.at("data").at("pageIndex").as_int64(), 1);
  EXPECT_EQ(all.at("data").at("pageSize").as_int64(), 10);
  EXPECT_EQ(all.at("data").at("count").as_int64(), 3);

  // view: the job answer record in field order, the body's keys
  auto view = call(view_, "GET", "/api/v1/sysjob/" + std::to_string(ids[1]), {}, {{"id", std::to_string(ids[1])}});
  ASSERT_EQ(code(view), 200) << view;
  EXPECT_EQ(Msg(view), "查询成功");
  const auto& rec = view.at("data").as_object();
  EXPECT_EQ(rec.at("jobId").as_int64(), ids[1]);
  EXPECT_EQ(rec.at("jobName").as_string(), "apple tart");
  EXPECT_TRUE(rec.contains("entryId"));
  // The view answers with another record than the list does: the entry key is spelled entryId here
  // and entry_id there, and the creator and creation date are left out.
  EXPECT_FALSE(rec.contains("entry_id") || rec.contains("createBy") || rec.contains("createdAt"));
  EXPECT_FALSE(rec.contains("deletedAt") || rec.contains("DeletedAt"));
  EXPECT_EQ(rec.begin()->key(), "jobId");

  // partial update keeps the other fields
  const std::string change = R"({"jobId":)" + std::to_string(ids[0]) + R"(,"status":2,"createBy":3})";
  // Three different users keep the sources apart: 7 created the row, 9 sends the update and the
  // body claims 3. Only 9 may show up, and only as UpdateBy.
  auto upd = call(update_, "PUT", "/api/v1/sysjob", change, {}, 9);
  ASSERT_EQ(code(upd), 200) << upd;
  EXPECT_EQ(Msg(upd), "更新成功");
  EXPECT_EQ(upd.at("data").as_int64(), ids[0]);
  models::SysJob after = stored(ids[0]);
  EXPECT_EQ(after.JobName, "apple pie");
  EXPECT_EQ(after.Status, 2);
  EXPECT_EQ(after.UpdateBy, 9);
  EXPECT_EQ(after.CreateBy, 7) << "the body names no creator";
  // the same update sent again matches its row: still a success
  EXPECT_EQ(code(call(update_, "PUT", "/api/v1/sysjob", change, {}, 9)), 200);

  // an update of a missing id
  auto missing = call(update_, "PUT", "/api/v1/sysjob", R"({"jobId":987654,"status":3})");
  // An update that reaches no row is answered as a refusal and not as "not found", so a missing id
  // and a deleted row look the same to the caller.
  EXPECT_EQ(code(missing), 403);
  EXPECT_EQ(Msg(missing), "无权更新该数据");
  EXPECT_EQ(missing.at("status").as_string(), "error");

  // soft delete of several ids
  const std::string two = R"({"ids":[)" + std::to_string(ids[0]) + "," + std::to_string(ids[2]) + "]}";
  auto del = call(delete_, "DELETE", "/api/v1/sysjob", two);
  ASSERT_EQ(code(del), 200) << del;
  EXPECT_EQ(Msg(del), "删除成功");
  EXPECT_EQ(del.at("data").as_int64(), 0);  // the key of an empty job record
  // Both marked rows are still in the table, and the id between them, which the body did not name,
  // must stay unmarked.
  EXPECT_FALSE(stored(ids[0]).DeletedAt.is_zero());
  EXPECT_FALSE(stored(ids[2]).DeletedAt.is_zero());
  EXPECT_TRUE(stored(ids[1]).DeletedAt.is_zero());
  auto left = call(index_, "GET", "/api/v1/sysjob");
  EXPECT_EQ(left.at("data").at("count").as_int64(), 1);
  auto gone = call(view_, "GET", "/x", {}, {{"id", std::to_string(ids[0])}});
  // The view tells a deleted row as 404, while update and delete answer 403 for the same row.
  EXPECT_EQ(code(gone), 404);
  EXPECT_EQ(Msg(gone), "查看对象不存在或无权查看");
  auto again = call(delete_, "DELETE", "/api/v1/sysjob", two);
  // Unlike a repeated update, a repeated delete is a refusal: the first one marked both rows, so
  // the second finds no live row to mark.
  EXPECT_EQ(code(again), 403);
  EXPECT_EQ(Msg(again), "无权删除该数据");
  // an update cannot reach a deleted row
  EXPECT_EQ(code(call(update_, "PUT", "/x", R"({"jobId":)" + std::to_string(ids[2]) + R"(,"status":5})")), 403);
}

// The database handle is present in all of these calls, so each 422 comes from binding the
// request. The count at the end shows that no refused create left a row behind.
TEST_F(JobRoutes, BindingFailures) {
  auto bad_view = call(view_, "GET", "/x", {}, {{"id", "abc"}});
  EXPECT_EQ(code(bad_view), 422);
  EXPECT_EQ(Msg(bad_view), "参数验证失败");
  // a create answers with the binding error's own text
  auto bad_create = call(create_, "POST", "/x", R"({"jobName":5})");
  EXPECT_EQ(code(bad_create), 422);
  // Only the field name is looked for, so the test does not hang on the exact wording of the
  // binding error.
  EXPECT_NE(Msg(bad_create).find("jobName"), std::string::npos) << bad_create;
  auto bad_number = call(create_, "POST", "/x", R"({"jobType":"one"})");
  EXPECT_EQ(code(bad_number), 422);
  EXPECT_NE(Msg(bad_number).find("jobType"), std::string::npos) << bad_number;
  EXPECT_EQ(code(call(update_, "PUT", "/x", "{not json")), 422);
  // The update answers a fixed text where the create passes on the error's own.
  EXPECT_EQ(Msg(call(update_, "PUT", "/x", "{not json")), "参数验证失败");
  // The ids have to be an array; a single id given as a string is refused and not taken as a list
  // of one.
  EXPECT_EQ(code(call(delete_, "DELETE", "/x", R"({"ids":"3"})")), 422);
  EXPECT_EQ(code(call(index_, "GET", "/x?pageSize=ten")), 422);
  EXPECT_EQ(*db_->Count(sql::From<models::SysJob>(kDialect, kTable)), 0) << "nothing was written";
}

// As every other area: code 500 with the missing handle's text, not an
// empty answer, and not a binding failure.
TEST_F(JobRoutes, WithoutDatabaseEveryRouteAnswersTheMissingHandle) {
  jobstest::StdoutCapture out;
  for (auto h : {index_, view_, create_, update_, delete_}) {
    // The same bare GET serves all five, since neither method nor target selects a handler here.
    // The path id is a valid number, so the view has no binding failure to report instead.
    auto a = call(h, "GET", "/x", {}, {{"id", "1"}}, 7, false);
    ASSERT_FALSE(a.is_null()) << out.Text();
    EXPECT_EQ(code(a), 500) << a;
    EXPECT_EQ(Msg(a), "db connect not exist") << a;
  }
  // Five handlers, one log line each: a handler that logged twice or not at all would change the
  // sum.
  EXPECT_EQ(out.CountLines(".*db connect not exist"), 5u) << out.Text();
}

// Builds its request by hand because call() puts a claims entry into every context. This one holds
// the database and nothing else, and the create still succeeds with creator 0.
TEST_F(JobRoutes, CallerWithoutClaimsCreatesAsZero) {
  http::Request r;
  r.method = "POST";
  r.target = "/x";
  r.body = R"({"jobName":"t"})";
  r.headers.emplace_back("Content-Type", "application/json");
  http::Context c(std::move(r));
  c.Set("db", db_);
  create_(c);
  auto a = boost::json::parse(c.GetResponse().body);
  ASSERT_EQ(code(a), 200);
  EXPECT_EQ(stored(a.at("data").as_int64()).CreateBy, 0);
}

// The connection stays good and only the table goes missing, so each handler gets past its
// database lookup and its binding and fails in the statement itself.
TEST_F(JobRoutes, StatementFailuresAnswerFixedTextsAfterTheirLogLines) {
  auto a = call(create_, "POST", "/api/v1/sysjob", R"({"jobName":"kept","status":1})");
  ASSERT_EQ(code(a), 200) << a;
  const std::string id = std::to_string(a.at("data").as_int64());
  // Has to come after the create above, which needs the table. The name is put back at the end
  // because TearDown drops the table by its usual name and the scratch database outlives this
  // test.
  ASSERT_TRUE(db_->Exec({"ALTER TABLE sys_job RENAME TO sys_job_gone"}));
  struct Case {
    void (*handler)(http::Context&);
    const char *method, *body, *msg;
    bool msg_id;  // the line in the process log after "MsgID[<request id>] "
    const char* line;
  } cases[] = {
      {index_, "GET", "", "查询失败", true, "Index error: "},
      {view_, "GET", "", "查看失败", true, "View error: "},
      {create_, "POST", R"({"jobName":"x"})", "创建失败", false, "Create error: "},
      {update_, "PUT", R"({"jobId":1,"jobName":"x"})", "更新失败", true, "Update error: "},
      {delete_, "DELETE", R"({"ids":[1]})", "删除失败", true, "Delete error: "},
      // a delete logs its binding failure too
      {delete_, "DELETE", R"({"ids":"1"})", "参数验证失败", true, "Bind error: "},
  };
  for (const auto& k : cases) {
    // A fresh capture for each case, so the count further down covers the log of one request only.
    jobstest::StdoutCapture out;
    auto answer = call(k.handler, k.method, "/api/v1/sysjob", k.body, {{"id", id}});
    EXPECT_EQ(Msg(answer), k.msg) << answer;
    // The delete with a string for its ids is the one case that stops at binding, before any
    // statement, so the missing table plays no part and the code is 422 instead of 500.
    EXPECT_EQ(code(answer), std::string(k.msg) == "参数验证失败" ? 422 : 500) << answer;
    EXPECT_EQ(answer.at("status"), "error");
    // The id in the log line must be the one in the answer, so that a caller's report can be
    // matched to its line.
    const std::string rid(answer.at("requestId").as_string());
    const std::string line = (k.msg_id ? "MsgID[" + rid + "] " : std::string()) + k.line;
    // The line goes through Lit because the brackets around the request id would otherwise be read
    // as a character class. The closing ".+" asks for some error text after the colon.
    EXPECT_EQ(out.CountLines(".*" + jobstest::Lit(line) + ".+"), 1u) << k.msg << "\n" << out.Text();
  }
  (void)db_->Exec({"ALTER TABLE sys_job_gone RENAME TO sys_job"});
}

// The routes as registered: the handler names of the route list and the
// data-scope loader ahead of every route but the create, here failing for
// want of the role table.
TEST_F(JobRoutes, TheLoaderRunsAheadOfEveryRouteButTheCreate) {
  http::Engine e;
  // Registered on the engine ahead of the group, so the handle and the claims are in the context
  // before the loader looks for them. The lambda holds its own shared pointer to the database.
  e.Use(http::Handler("console", [db = db_](http::Context& c) {
    c.Set("db", db);
    c.Set(std::string(common::middleware::kJwtPayloadKey), common::middleware::Claims{{"identity", 7}});
  }));
  auto g = e.Group("/api/v1/sysjob");
  app::jobs::apis::StoredJobRoutes(g);
  std::vector<std::string> table;
  for (const auto& r : e.Routes()) table.push_back(r.method + " " + r.path + " " + r.handler);
  // Compared as an ordered list, so a route registered in another order fails as well as one with
  // another handler name.
  EXPECT_EQ(table, (std::vector<std::string>{
                       "GET /api/v1/sysjob IndexAction",
                       "GET /api/v1/sysjob/:id ViewAction",
                       "POST /api/v1/sysjob CreateAction",
                       "PUT /api/v1/sysjob UpdateAction",
                       "DELETE /api/v1/sysjob DeleteAction",
                   }));

  // without sys_user and sys_role the loader cannot read the caller's scope
  struct Case {
    const char *method, *target, *body;
    int code;
  } cases[] = {
      {"GET", "/api/v1/sysjob", "", 500},
      {"GET", "/api/v1/sysjob/1", "", 500},
      {"POST", "/api/v1/sysjob", R"({"jobName":"mine"})", 200},
      {"PUT", "/api/v1/sysjob", R"({"jobId":1,"jobName":"x"})", 500},
      {"DELETE", "/api/v1/sysjob", R"({"ids":[1]})", 500},
  };
  // The order of the cases matters: both GETs go out before any job exists, so the 500 on
  // /sysjob/1 in place of a 404 shows that the loader answered first. The PUT and DELETE then aim
  // at the row the POST has made.
  for (const auto& k : cases) {
    http::Request r;
    r.method = k.method;
    r.target = k.target;
    r.body = k.body;
    if (!r.body.empty()) r.headers.emplace_back("Content-Type", "application/json");
    http::Context c(std::move(r));
    // Runs the registered chain, loader included, which call() goes around.
    e.ServeHTTP(c);
    auto a = boost::json::parse(c.GetResponse().body);
    EXPECT_EQ(code(a), k.code) << k.method << " " << k.target << ": " << a;
    if (k.code == 500) {
      EXPECT_EQ(Msg(a), "权限范围鉴定错误") << a;
    }
  }
  // The create took id 1 in the fresh table. The later PUT would have renamed that row to "x", so
  // the old name also shows that the loader kept the update from its handler.
  EXPECT_EQ(stored(1).JobName, "mine") << "the create ran";
}

}  // namespace

namespace {

// Users 1-4 in departments 7, 17, 70 and 8 (8 below 7); role 3 holds
// department 17 in sys_role_dept; jobs 1-4 were created by users 1-4.
class DataScopes : public JobRoutes {
 protected:
  void SetUp() override {
    JobRoutes::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so without this check the
    // statements below would go on with no database.
    if (HasFatalFailure()) return;
    // The tables are created without IF NOT EXISTS, so one left over from an earlier run would
    // make the CREATE fail.
    for (const char* t : {"sys_user", "sys_role", "sys_role_dept", "sys_dept"})
      (void)db_->Exec({std::string("DROP TABLE IF EXISTS ") + t});
    ASSERT_TRUE(
        db_->Exec({"CREATE TABLE sys_user (user_id BIGINT, role_id BIGINT, dept_id BIGINT, nick_name VARCHAR(64))"}));
    ASSERT_TRUE(db_->Exec({"CREATE TABLE sys_role (role_id BIGINT, data_scope VARCHAR(8))"}));
    ASSERT_TRUE(db_->Exec({"CREATE TABLE sys_role_dept (role_id BIGINT, dept_id BIGINT)"}));
    ASSERT_TRUE(db_->Exec({"CREATE TABLE sys_dept (dept_id BIGINT, dept_path VARCHAR(255))"}));
    ASSERT_TRUE(db_->Exec(
        {"INSERT INTO sys_user VALUES (1, 1, 7, 'one'), (2, 2, 17, 'two'), (3, 3, 70, 'three'), (4, 4, 8, 'four')"}));
    // The path lists the departments above each one. Department 8 has /7/ in its path, while 17
    // and 70 hold the digit 7 but not that segment, so a match on the bare number would let them
    // in.
    ASSERT_TRUE(
        db_->Exec({"INSERT INTO sys_dept VALUES (7, '/0/7/'), (17, '/0/17/'), (70, '/0/70/'), (8, '/0/7/8/')"}));
    ASSERT_TRUE(db_->Exec({"INSERT INTO sys_role VALUES (1, '5'), (3, '2')"}));
    // Role 3's user sits in department 70 but the role holds 17, so a scope that used the user's
    // own department would show job 3 where job 2 is expected.
    ASSERT_TRUE(db_->Exec({"INSERT INTO sys_role_dept VALUES (3, 17)"}));
    // Creating as users 1 to 4 in turn makes each job id equal to its creator's id, which the view
    // test uses when it asks for jobs 1 and 2.
    for (int user = 1; user <= 4; ++user) {
      auto a = call(create_, "POST", "/api/v1/sysjob", R"({"jobName":"n","status":1})", {}, user);
      ASSERT_EQ(code(a), 200) << a;
    }
    enable_scopes(true);
  }
  // IF EXISTS because SetUp may have stopped half way, and because one test renames sys_role and
  // drops it under the other name.
  void TearDown() override {
    for (const char* t : {"sys_user", "sys_role", "sys_role_dept", "sys_dept"})
      (void)db_->Exec({std::string("DROP TABLE IF EXISTS ") + t});
    enable_scopes(false);
    JobRoutes::TearDown();
  }
  // The settings are shared as const, so the switch is made on a copy and the pointer is replaced.
  // call() reads the pointer for each request, so the change holds from the next call on.
  void enable_scopes(bool on) {
    auto s = std::make_shared<common::global::Settings>(*settings_);
    s->Application.EnableDP = on;
    settings_ = s;
  }
  // The creators of the jobs the list shows to a caller of scope `p`, and the count.
  std::pair<std::vector<int64_t>, int64_t> visible(const actions::DataPermission& p) {
    // A page of 50 is well above the four jobs, so the list is complete and can be compared with
    // the count.
    auto a = call(index_, "GET", "/api/v1/sysjob?pageSize=50", {}, {}, p.UserId, true, p);
    std::vector<int64_t> creators;
    for (const auto& row : a.at("data").at("list").as_array()) creators.push_back(row.at("createBy").as_int64());
    return {creators, a.at("data").at("count").as_int64()};
  }
};

TEST_F(DataScopes, EachScopeShowsTheRowsOfItsCreators) {
  using V = std::vector<int64_t>;
  struct Case {
    // Put into the context as it stands, so the scope stored for the role in sys_role does not
    // matter: user 1 runs through all the codes although role 1 is stored with '5'.
    actions::DataPermission p;
    V creators;
  } cases[] = {
      {{"5", 1, 7, 1, "one"}, V{1}},
      {{"3", 1, 7, 1, "one"}, V{1}},     // department 7 only
      {{"4", 1, 7, 1, "one"}, V{1, 4}},  // 7 and 8 below it, not 17 or 70
      {{"2", 3, 70, 3, "three"}, V{2}},  // role 3 holds department 17
      {{"2", 1, 7, 1, "one"}, V{}},      // no sys_role_dept rows for role 1
      {{"1", 1, 7, 1, "one"}, V{1, 2, 3, 4}},
      {{"", 1, 7, 1, "one"}, V{1, 2, 3, 4}},
      {{"12", 1, 7, 1, "one"}, V{1, 2, 3, 4}},
      {{"9", 1, 7, 1, "one"}, V{1, 2, 3, 4}},
  };
  // Codes 2 to 5 narrow the list to some creators. Code 1, an empty code and the codes 9 and 12
  // leave it whole.
  for (const auto& c : cases) {
    auto [creators, count] = visible(c.p);
    EXPECT_EQ(creators, c.creators) << "scope '" << c.p.DataScope << "'";
    // The count has to follow the scope as well; a list of one row beside a count of 4 would tell
    // the caller of rows outside the scope.
    EXPECT_EQ(count, static_cast<int64_t>(c.creators.size())) << "scope '" << c.p.DataScope << "'";
  }
  // With the switch off the same scope 5 that showed one job shows all four: the setting decides
  // before the code is looked at.
  enable_scopes(false);
  EXPECT_EQ(visible({"5", 1, 7, 1, "one"}).first, (V{1, 2, 3, 4}));
}

TEST_F(DataScopes, AnotherUsersRowIsNotFoundUnderScopeFive) {
  // Jobs 1 and 2 both exist, so the two views differ only in who created the row.
  const actions::DataPermission mine{"5", 1, 7, 1, "one"};
  auto own = call(view_, "GET", "/api/v1/sysjob/1", {}, {{"id", "1"}}, 1, true, mine);
  EXPECT_EQ(code(own), 200) << own;
  auto other = call(view_, "GET", "/api/v1/sysjob/2", {}, {{"id", "2"}}, 1, true, mine);
  EXPECT_NE(code(other), 200) << other;
}

TEST_F(DataScopes, TheLoaderReadsTheScopeAndFailsWithTheFixedText) {
  // User 1 has role 1 and department 7, and role 1 is stored with scope '5'; the expected values
  // follow those rows from SetUp.
  auto loaded = actions::newDataPermission(*db_, "1");
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ(loaded->DataScope, "5");
  EXPECT_EQ(loaded->DeptId, 7);
  EXPECT_EQ(loaded->NickName, "one");
  // An unknown user is no error: the load succeeds and the scope stays empty.
  auto none = actions::newDataPermission(*db_, "99");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->DataScope, "");
  // Makes the loader's own statement fail. The renamed table is dropped at the end of the test
  // because TearDown knows only the usual name.
  ASSERT_TRUE(db_->Exec({kDialect == sql::Dialect::kMysql ? "RENAME TABLE sys_role TO sys_role_gone"
                                                          : "ALTER TABLE sys_role RENAME TO sys_role_gone"}));
  // The loader is a handler like the others, so it can go through call(). No scope is passed,
  // since reading it is the step under test.
  auto failed = call(actions::PermissionAction().fn, "GET", "/api/v1/sysjob", {}, {}, 1);
  EXPECT_EQ(code(failed), 500);
  EXPECT_EQ(Msg(failed), "权限范围鉴定错误");
  EXPECT_EQ(failed.at("status"), "error");
  (void)db_->Exec({"DROP TABLE IF EXISTS sys_role_gone"});
}

}  // namespace
