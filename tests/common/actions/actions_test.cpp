// The five generic handlers over a small record of this test's own, against
// the server named by ACTIONS_TEST_DRIVER.
#include "common/actions/actions.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "answer.h"
#include "common/actions/permission.h"
#include "common/global/driver.h"
#include "common/global/settings.h"
#include "common/middleware/auth/auth.h"
#include "platform/sql/data_source.h"
#include "platform/sql/database.h"
#include "sql_env.h"

namespace {

using testsupport::Msg;

namespace actions = common::actions;
namespace dto = common::dto;
namespace models = common::models;
namespace http = platform::http;
namespace sql = platform::sql;
namespace rec = platform::record;
using rec::field;

// The search tags of TestNoteSearch repeat this name as plain text, so the two must change
// together.
constexpr const char* kTable = "test_actions_note";

// The record under test. kFields joins the fields of the bases with its own, and the order of that
// tuple matters: the view test expects "id" to be the first key of the answer, so Model's fields
// have to lead.
struct TestNote : models::Stored<TestNote>, models::Model, models::ControlBy, models::ModelTime {
  std::string Title;
  std::string Status;
  std::string TableName() const override { return kTable; }
  static constexpr auto kFields = std::tuple_cat(Model::kFields,
                                                 std::tuple{field(&TestNote::Title, "Title", {.json = "title"}),
                                                            field(&TestNote::Status, "Status", {.json = "status"})},
                                                 ControlBy::kFields, ModelTime::kFields);
};

// The query of the list handler. Title matches by containment, so title=apple finds both "apple
// pie" and "apple tart", while status must match exactly. Pagination is marked "-" to keep it out
// of the search conditions; its pageIndex and pageSize are still read from the same query string.
struct TestNoteSearch : dto::IndexOf<TestNoteSearch> {
  dto::Pagination Pagination;
  std::string Title;
  std::string Status;
  static constexpr auto kFields = std::tuple{
      field(&TestNoteSearch::Pagination, "Pagination", {.search = "-", .flags = rec::kEmbedded}),
      field(&TestNoteSearch::Title, "Title",
            {.json = "title", .search = "type:contains;column:title;table:test_actions_note"}),
      field(&TestNoteSearch::Status, "Status",
            {.json = "status", .search = "type:exact;column:status;table:test_actions_note"}),
  };
};

// Names rows by id for the view and delete handlers. Bind and GetId are forwarded by hand because
// the behaviour comes from ObjectById while the virtual interface comes from Control.
struct TestNoteById : dto::Control, dto::ObjectById {
  dto::BindResult Bind(http::Context& c) override { return ObjectById::Bind(c); }
  // Copies through the concrete type, so a caller that holds only a dto::Control still gets a
  // whole TestNoteById.
  std::unique_ptr<dto::Control> Generate() const override { return std::make_unique<TestNoteById>(*this); }
  // The record is empty and carries no id, which is why a delete answers with data 0 rather than
  // with a key it removed.
  std::expected<std::unique_ptr<models::ActiveRecord>, std::string> GenerateM() const override {
    return std::make_unique<TestNote>();
  }
  dto::IdOrIds GetId() override { return ObjectById::GetId(); }
};

// One request shape for both create and update. A create leaves out the id, so Id stays 0 and the
// database assigns the key; an update names its row in the body. The limit of 64 on the title
// equals the width of the column.
struct TestNoteControl : dto::Control {
  int64_t Id = 0;
  std::string Title;
  std::string Status;
  static constexpr auto kFields = std::tuple{
      field(&TestNoteControl::Id, "Id", {.json = "id"}),
      field(&TestNoteControl::Title, "Title", {.json = "title", .validate = "max=64"}),
      field(&TestNoteControl::Status, "Status", {.json = "status"}),
  };
  dto::BindResult Bind(http::Context& c) override { return dto::BindRequest(c, *this); }
  std::unique_ptr<dto::Control> Generate() const override { return std::make_unique<TestNoteControl>(*this); }
  // A field missing from the request reaches the record as an empty string. For
  // {"id":1,"status":"2"} Title is empty here, and the update test checks that the stored title
  // survives all the same.
  std::expected<std::unique_ptr<models::ActiveRecord>, std::string> GenerateM() const override {
    auto m = std::make_unique<TestNote>();
    m->Id = Id;
    m->Title = Title;
    m->Status = Status;
    return m;
  }
  dto::IdOrIds GetId() override { return Id; }
};

// Evaluated before main runs, and dereferenced unchecked, so the build must define the macro as a
// driver name that DialectOf knows.
const sql::Dialect kDialect = *sql::DialectOf(ACTIONS_TEST_DRIVER);

// The table name sits in the search tags, so each test process gets a
// database (MariaDB) or schema (PostgreSQL) of its own to keep parallel
// runs apart.
std::string private_space() { return "test_actions_" + std::to_string(::getpid()); }

// Points the configured source at this process's own space. PostgreSQL keeps the database and gets
// a search_path option. For MySQL the source is rebuilt from user, password, host and port with a
// new database name, so process 4321 ends in "/test_actions_4321" and other parts of the base
// source are not carried over. A source that does not parse is returned as it is.
std::string private_source() {
  const std::string base = sqltest::SourceFor(kDialect);
  if (kDialect == sql::Dialect::kPostgres) return base + " options='-c search_path=" + private_space() + "'";
  auto ds = sql::ParseDataSource(kDialect, base);
  if (!ds) return base;
  return ds->user + ":" + ds->password + "@tcp(" + ds->host + ":" + std::to_string(ds->port) + ")/" + private_space();
}

// Reports a failed open as a test failure and returns null, so callers have to check the pointer
// before using it. EXPECT is used because this function returns a value.
std::shared_ptr<sql::Database> open(const std::string& source) {
  sql::OpenOptions o;
  o.dialect = kDialect;
  o.source = source;
  o.limits.max_idle = 2;
  auto db = sql::Database::Open(o);
  EXPECT_TRUE(db) << db.error().message;
  return db ? *db : nullptr;
}

// The private database or schema lives as long as the suite, while the notes table is created and
// dropped around each test. Tests reach the handlers through call(), which builds the request
// context directly without a router, and read rows back through stored().
class GenericHandlers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    common::global::SetDriverIfEmpty(ACTIONS_TEST_DRIVER);
    // Connects with the base source, because the private space does not exist yet and MySQL
    // refuses a connection to an unknown database. DataScopes inherits these suite functions, so
    // the space is created and dropped again for that suite.
    auto admin = open(sqltest::SourceFor(kDialect));
    if (!admin) return;
    const bool my = kDialect == sql::Dialect::kMysql;
    (void)admin->Exec({(my ? "CREATE DATABASE IF NOT EXISTS " : "CREATE SCHEMA IF NOT EXISTS ") + private_space()});
  }
  static void TearDownTestSuite() {
    // Uses the base source again, so the connection does not sit inside the space it drops.
    // PostgreSQL needs CASCADE to drop a schema that still holds tables; MySQL drops the tables
    // along with the database.
    auto admin = open(sqltest::SourceFor(kDialect));
    if (!admin) return;
    const bool my = kDialect == sql::Dialect::kMysql;
    (void)admin->Exec({(my ? "DROP DATABASE " : "DROP SCHEMA ") + private_space() + (my ? "" : " CASCADE")});
  }

  void SetUp() override {
    // The driver is process-wide state set in SetUpTestSuite; the test stops here if a different
    // one is in force.
    ASSERT_EQ(common::global::Driver(), ACTIONS_TEST_DRIVER);
    db_ = open(private_source());
    ASSERT_TRUE(db_);
    const bool my = kDialect == sql::Dialect::kMysql;
    const std::string ts = my ? "DATETIME NULL" : "TIMESTAMP NULL";
    // A new table for each test also restarts the generated ids at 1. DataScopes relies on this
    // when it takes note 1 to be the one created by user 1.
    ASSERT_TRUE(db_->Exec({std::string("CREATE TABLE ") + kTable + " (id " +
                           (my ? "BIGINT AUTO_INCREMENT PRIMARY KEY" : "BIGSERIAL PRIMARY KEY") +
                           ", title VARCHAR(64), status VARCHAR(8), create_by BIGINT, update_by BIGINT, created_at " +
                           ts + ", updated_at " + ts + ", deleted_at " + ts + ")"}));
  }
  void TearDown() override {
    // TearDown runs even after SetUp failed, so the handle may still be null.
    if (db_) (void)db_->Exec({std::string("DROP TABLE ") + kTable});
  }

  // Runs a handler on one request; the answer's JSON, null when it wrote none.
  boost::json::value call(const http::Handler& h, std::string method, std::string target, std::string body = {},
                          http::Params params = {}, int64_t caller = 7, bool with_db = true,
                          std::optional<actions::DataPermission> scope = std::nullopt) {
    http::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.body = std::move(body);
    if (!r.body.empty()) r.headers.emplace_back("Content-Type", "application/json");
    http::Context c(std::move(r));
    // Path parameters are handed over ready-made and nothing matches the path against the route.
    // That is why some tests can use "/x" as target, while a query string in the target still
    // counts.
    c.SetRoute("/api/v1/test-note/:id", std::move(params), nullptr);
    if (with_db) c.Set("db", db_);
    // The identity claim is the caller whom the handlers record as creator or updater; the default
    // is 7.
    c.Set(std::string(common::middleware::kJwtPayloadKey), common::middleware::Claims{{"identity", caller}});
    // A scope is placed in the context directly, so a test can choose it without going through the
    // loader and its tables.
    if (scope) c.Set(std::string(actions::kDataPermissionKey), *scope);
    h.fn(c);
    if (!c.Written()) return nullptr;
    // The HTTP status is 200 for refusals too. Success or failure shows in the "code" field of the
    // body, which is what the tests compare.
    EXPECT_EQ(c.StatusCode(), 200);
    return boost::json::parse(c.GetResponse().body);
  }

  // Reads a row straight from the table, past the handlers. Unscoped lifts the filter on deleted
  // rows; without it the checks on DeletedAt could not find the rows they ask about.
  TestNote stored(int64_t id) {
    TestNote n;
    sql::Query q = sql::From<TestNote>(kDialect, kTable);
    EXPECT_TRUE(db_->First(q.Unscoped().WhereKey(id), n));
    return n;
  }

  std::shared_ptr<sql::Database> db_;
  http::Handler index_ = actions::IndexAction(TestNote{}, TestNoteSearch{}, actions::ListOf<TestNote>);
  http::Handler view_ = actions::ViewAction(TestNoteById{});
  http::Handler create_ = actions::CreateAction(TestNoteControl{});
  http::Handler update_ = actions::UpdateAction(TestNoteControl{});
  http::Handler delete_ = actions::DeleteAction(TestNoteById{});
};

int64_t code(const boost::json::value& v) { return v.at("code").as_int64(); }
TEST_F(GenericHandlers, ListGetCreateUpdateDelete) {
  // create: the caller becomes the creator
  std::vector<int64_t> ids;
  for (const char* title : {"apple pie", "apple tart", "banana"}) {
    // The title is pasted into the JSON unescaped, so the titles in this list must stay free of
    // quotes and backslashes.
    auto a = call(create_, "POST", "/api/v1/test-note", std::string(R"({"title":")") + title + R"(","status":"1"})");
    ASSERT_EQ(code(a), 200) << a;
    EXPECT_EQ(Msg(a), "创建成功");
    ids.push_back(a.at("data").as_int64());
  }
  EXPECT_GT(ids[0], 0);
  EXPECT_EQ(stored(ids[0]).CreateBy, 7);
  EXPECT_FALSE(stored(ids[0]).CreatedAt.is_zero());

  // page with a search
  auto page = call(index_, "GET", "/api/v1/test-note?title=apple&pageIndex=1&pageSize=1");
  ASSERT_EQ(code(page), 200) << page;
  EXPECT_EQ(Msg(page), "查询成功");
  // Count is the number of matches over all pages: two titles contain "apple", though the page
  // holds one row.
  EXPECT_EQ(page.at("data").at("count").as_int64(), 2);
  EXPECT_EQ(page.at("data").at("pageIndex").as_int64(), 1);
  EXPECT_EQ(page.at("data").at("pageSize").as_int64(), 1);
  ASSERT_EQ(page.at("data").at("list").as_array().size(), 1u);
  // no paging parameters, or zeros: page 1 of 10
  auto all = call(index_, "GET", "/api/v1/test-note?pageIndex=0&pageSize=0");
  EXPECT_EQ(all.at("data").at("pageIndex").as_int64(), 1);
  EXPECT_EQ(all.at("data").at("pageSize").as_int64(), 10);
  EXPECT_EQ(all.at("data").at("count").as_int64(), 3);

  // view: the record in field order, never its deletion mark
  auto view = call(view_, "GET", "/api/v1/test-note/" + std::to_string(ids[1]), {}, {{"id", std::to_string(ids[1])}});
  ASSERT_EQ(code(view), 200) << view;
  EXPECT_EQ(Msg(view), "查询成功");
  const auto& rec = view.at("data").as_object();
  EXPECT_EQ(rec.at("id").as_int64(), ids[1]);
  EXPECT_EQ(rec.at("title").as_string(), "apple tart");
  EXPECT_EQ(rec.at("createBy").as_int64(), 7);
  EXPECT_TRUE(rec.contains("createdAt"));
  EXPECT_FALSE(rec.contains("deletedAt") || rec.contains("DeletedAt"));
  EXPECT_EQ(rec.begin()->key(), "id");

  // partial update keeps the other fields
  const std::string change = R"({"id":)" + std::to_string(ids[0]) + R"(,"status":"2"})";
  // Caller 9 differs from the creator 7, so the checks below can tell that only UpdateBy changed.
  auto upd = call(update_, "PUT", "/api/v1/test-note", change, {}, 9);
  ASSERT_EQ(code(upd), 200) << upd;
  EXPECT_EQ(Msg(upd), "更新成功");
  EXPECT_EQ(upd.at("data").as_int64(), ids[0]);
  TestNote after = stored(ids[0]);
  EXPECT_EQ(after.Title, "apple pie");
  EXPECT_EQ(after.Status, "2");
  EXPECT_EQ(after.UpdateBy, 9);
  EXPECT_EQ(after.CreateBy, 7);
  // the same update sent again matches its row: still a success
  EXPECT_EQ(code(call(update_, "PUT", "/api/v1/test-note", change, {}, 9)), 200);

  // an update of a missing id
  auto missing = call(update_, "PUT", "/api/v1/test-note", R"({"id":987654,"status":"3"})");
  EXPECT_EQ(code(missing), 403);
  EXPECT_EQ(Msg(missing), "无权更新该数据");
  EXPECT_EQ(missing.at("status").as_string(), "error");

  // soft delete of several ids
  const std::string two = R"({"ids":[)" + std::to_string(ids[0]) + "," + std::to_string(ids[2]) + "]}";
  auto del = call(delete_, "DELETE", "/api/v1/test-note", two);
  ASSERT_EQ(code(del), 200) << del;
  EXPECT_EQ(Msg(del), "删除成功");
  EXPECT_EQ(del.at("data").as_int64(), 0);  // the key of the generated, empty record
  EXPECT_FALSE(stored(ids[0]).DeletedAt.is_zero());
  EXPECT_FALSE(stored(ids[2]).DeletedAt.is_zero());
  // The note not named in the request must stay undeleted; it is also the single row counted in
  // the next list.
  EXPECT_TRUE(stored(ids[1]).DeletedAt.is_zero());
  auto left = call(index_, "GET", "/api/v1/test-note");
  EXPECT_EQ(left.at("data").at("count").as_int64(), 1);
  // The view answers 404 for a deleted row, whereas update and delete answer 403 when no row can
  // be reached.
  auto gone = call(view_, "GET", "/x", {}, {{"id", std::to_string(ids[0])}});
  EXPECT_EQ(code(gone), 404);
  EXPECT_EQ(Msg(gone), "查看对象不存在或无权查看");
  auto again = call(delete_, "DELETE", "/api/v1/test-note", two);
  EXPECT_EQ(code(again), 403);
  EXPECT_EQ(Msg(again), "无权删除该数据");
  // an update cannot reach a deleted row
  EXPECT_EQ(code(call(update_, "PUT", "/x", R"({"id":)" + std::to_string(ids[2]) + R"(,"status":"5"})")), 403);
}

TEST_F(GenericHandlers, BindingFailures) {
  auto bad_view = call(view_, "GET", "/x", {}, {{"id", "abc"}});
  EXPECT_EQ(code(bad_view), 422);
  EXPECT_EQ(Msg(bad_view), "参数验证失败");
  // a create answers with the binding error's own text
  auto bad_create = call(create_, "POST", "/x", R"({"title":5})");
  EXPECT_EQ(code(bad_create), 422);
  EXPECT_NE(Msg(bad_create).find("title"), std::string::npos) << bad_create;
  // 65 characters is one more than the limit of 64 on the title.
  auto too_long = call(create_, "POST", "/x", R"({"title":")" + std::string(65, 'x') + R"("})");
  EXPECT_EQ(code(too_long), 422);
  EXPECT_EQ(code(call(update_, "PUT", "/x", "{not json")), 422);
  // Unlike create, update hides the binding error behind a fixed text, so no field name or parser
  // message is expected here.
  EXPECT_EQ(Msg(call(update_, "PUT", "/x", "{not json")), "参数验证失败");
  EXPECT_EQ(code(call(delete_, "DELETE", "/x", R"({"ids":"3"})")), 422);
  EXPECT_EQ(code(call(index_, "GET", "/x?pageSize=ten")), 422);
  // The count leaves out soft-deleted rows, but nothing was deleted here, so 0 shows that none of
  // the refused creates reached the table.
  EXPECT_EQ(*db_->Count(sql::From<TestNote>(kDialect, kTable)), 0) << "nothing was written";
}

TEST_F(GenericHandlers, WithoutDatabaseNothingIsAnswered) {
  // A null from call() means that the handler wrote no response at all, not that it answered with
  // a JSON null.
  for (const auto* h : {&index_, &view_, &create_, &update_, &delete_})
    EXPECT_TRUE(call(*h, "GET", "/x", {}, {{"id", "1"}}, 7, false).is_null());
}

TEST_F(GenericHandlers, CallerWithoutClaimsCreatesAsZero) {
  // Built by hand because call() sets the claims on every request, and this test needs a context
  // without them.
  http::Request r;
  r.method = "POST";
  r.target = "/x";
  r.body = R"({"title":"t"})";
  r.headers.emplace_back("Content-Type", "application/json");
  http::Context c(std::move(r));
  c.Set("db", db_);
  create_.fn(c);
  auto a = boost::json::parse(c.GetResponse().body);
  ASSERT_EQ(code(a), 200);
  EXPECT_EQ(stored(a.at("data").as_int64()).CreateBy, 0);
}

}  // namespace

namespace {

// Users 1-4 in departments 7, 17, 70 and 8 (8 below 7); role 3 holds
// department 17 in sys_role_dept; notes 1-4 were created by users 1-4.
class DataScopes : public GenericHandlers {
 protected:
  void SetUp() override {
    GenericHandlers::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function. Without this check the code
    // below would go on, possibly with a null db_.
    if (HasFatalFailure()) return;
    for (const char* t : {"sys_user", "sys_role", "sys_role_dept", "sys_dept"})
      (void)db_->Exec({std::string("DROP TABLE IF EXISTS ") + t});
    ASSERT_TRUE(
        db_->Exec({"CREATE TABLE sys_user (user_id BIGINT, role_id BIGINT, dept_id BIGINT, nick_name VARCHAR(64))"}));
    ASSERT_TRUE(db_->Exec({"CREATE TABLE sys_role (role_id BIGINT, data_scope VARCHAR(8))"}));
    ASSERT_TRUE(db_->Exec({"CREATE TABLE sys_role_dept (role_id BIGINT, dept_id BIGINT)"}));
    ASSERT_TRUE(db_->Exec({"CREATE TABLE sys_dept (dept_id BIGINT, dept_path VARCHAR(255))"}));
    ASSERT_TRUE(db_->Exec(
        {"INSERT INTO sys_user VALUES (1, 1, 7, 'one'), (2, 2, 17, 'two'), (3, 3, 70, 'three'), (4, 4, 8, 'four')"}));
    // The paths are chosen to catch loose matching. Department 8 lies below 7 because "/0/7/8/"
    // contains "/7/"; "/0/17/" and "/0/70/" contain the digit 7 but not "/7/", so a search without
    // the slashes would wrongly take them in.
    ASSERT_TRUE(
        db_->Exec({"INSERT INTO sys_dept VALUES (7, '/0/7/'), (17, '/0/17/'), (70, '/0/70/'), (8, '/0/7/8/')"}));
    // Only roles 1 and 3 get a row. The loader test reads scope 5 for user 1 from here, while the
    // scope tests pass their scope in by hand.
    ASSERT_TRUE(db_->Exec({"INSERT INTO sys_role VALUES (1, '5'), (3, '2')"}));
    ASSERT_TRUE(db_->Exec({"INSERT INTO sys_role_dept VALUES (3, 17)"}));
    // Each note is created with its user as the caller, so CreateBy equals the user id and, in a
    // new table, the note id as well.
    for (int user = 1; user <= 4; ++user) {
      auto a = call(create_, "POST", "/api/v1/test-note", R"({"title":"n","status":"1"})", {}, user);
      ASSERT_EQ(code(a), 200) << a;
    }
    enable_scopes(true);
  }
  void TearDown() override {
    for (const char* t : {"sys_user", "sys_role", "sys_role_dept", "sys_dept"})
      (void)db_->Exec({std::string("DROP TABLE IF EXISTS ") + t});
    // The switch lives in process-wide settings, so it has to be turned off again or later tests
    // would run with scopes enabled.
    enable_scopes(false);
    GenericHandlers::TearDown();
  }
  // Changes a copy and swaps it in whole, so code still holding the earlier settings object does
  // not see it change.
  static void enable_scopes(bool on) {
    auto s = std::make_shared<common::global::Settings>(*common::global::CurrentSettings());
    s->Application.EnableDP = on;
    common::global::SwapSettings(s);
  }
  // The creators of the notes the list shows to a caller of scope `p`, and the count.
  std::pair<std::vector<int64_t>, int64_t> visible(const actions::DataPermission& p) {
    // A page size of 50 keeps all four notes on one page, which lets the tests compare the count
    // with the length of the list.
    auto a = call(index_, "GET", "/api/v1/test-note?pageSize=50", {}, {}, p.UserId, true, p);
    std::vector<int64_t> creators;
    for (const auto& row : a.at("data").at("list").as_array()) creators.push_back(row.at("createBy").as_int64());
    return {creators, a.at("data").at("count").as_int64()};
  }
};

TEST_F(DataScopes, EachScopeShowsTheRowsOfItsCreators) {
  using V = std::vector<int64_t>;
  struct Case {
    // Here user and role share one number, and department 7 has user 1 as its only direct member.
    // Scope "5" means own rows, "3" the own department, "4" that department and those below, "2"
    // the departments held by the role. Any other value in the table leaves the list unrestricted;
    // "12" checks that the code is compared whole and not by its first or last digit.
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
  for (const auto& c : cases) {
    auto [creators, count] = visible(c.p);
    // Vectors compare in order, so the list must also return the notes by ascending creator.
    EXPECT_EQ(creators, c.creators) << "scope '" << c.p.DataScope << "'";
    EXPECT_EQ(count, static_cast<int64_t>(c.creators.size())) << "scope '" << c.p.DataScope << "'";
  }
  // With the switch off the same scope "5" no longer narrows the list.
  enable_scopes(false);
  EXPECT_EQ(visible({"5", 1, 7, 1, "one"}).first, (V{1, 2, 3, 4}));
}

TEST_F(DataScopes, AnotherUsersRowIsNotFoundUnderScopeFive) {
  const actions::DataPermission mine{"5", 1, 7, 1, "one"};
  auto own = call(view_, "GET", "/api/v1/test-note/1", {}, {{"id", "1"}}, 1, true, mine);
  EXPECT_EQ(code(own), 200) << own;
  // Note 2 exists, created by user 2, so it is the scope and not a missing row that keeps it from
  // user 1.
  auto other = call(view_, "GET", "/api/v1/test-note/2", {}, {{"id", "2"}}, 1, true, mine);
  EXPECT_NE(code(other), 200) << other;
}

TEST_F(DataScopes, TheLoaderReadsTheScopeAndFailsWithTheFixedText) {
  // User 1 has role 1, whose row in sys_role holds scope "5"; department and nickname come from
  // sys_user.
  auto loaded = actions::newDataPermission(*db_, "1");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->DataScope, "5");
  EXPECT_EQ(loaded->DeptId, 7);
  EXPECT_EQ(loaded->NickName, "one");
  auto none = actions::newDataPermission(*db_, "99");
  // An unknown user is no error for the loader: it succeeds and leaves the scope empty.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->DataScope, "");
  // Renaming the table makes the scope query itself fail, as opposed to finding no row. TearDown
  // only knows the old name, so the renamed table is dropped at the end of this test.
  ASSERT_TRUE(db_->Exec({kDialect == sql::Dialect::kMysql ? "RENAME TABLE sys_role TO sys_role_gone"
                                                          : "ALTER TABLE sys_role RENAME TO sys_role_gone"}));
  auto failed = call(actions::PermissionAction(), "GET", "/api/v1/test-note", {}, {}, 1);
  EXPECT_EQ(code(failed), 500);
  EXPECT_EQ(Msg(failed), "权限范围鉴定错误");
  EXPECT_EQ(failed.at("status"), "error");
  (void)db_->Exec({"DROP TABLE IF EXISTS sys_role_gone"});
}

}  // namespace
