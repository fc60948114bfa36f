// The three queue consumers on MariaDB and PostgreSQL: messages built as the
// senders build them, console schemas made by the seed scripts, and a small
// API document in the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/admin/models/sys_api.h"
#include "app/admin/models/sys_login_log.h"
#include "app/admin/models/sys_opera_log.h"
#include "cmd/migrate/migration/models/init_db.h"
#include "common/global/runtime.h"
#include "platform/json/record.h"
#include "platform/queue/memory_queue.h"
#include "process.h"
#include "scratch_db.h"
#include "wait.h"

namespace {

namespace models = app::admin::models;
namespace sql = platform::sql;
using platform::queue::Message;
using namespace std::chrono_literals;

std::shared_ptr<sql::Database> open(const testsupport::ScratchDatabase& scratch) {
  sql::OpenOptions o;
  o.dialect = scratch.dialect();
  o.source = scratch.source();
  o.log_level = sql::LogLevel::kSilent;
  auto db = sql::Database::Open(o);
  // A failure is recorded but does not end the test, so the null given back has to be checked by
  // the caller.
  if (!db) ADD_FAILURE() << db.error().message;
  return db ? *db : nullptr;
}

// A console schema made by the driver's seed scripts, on one connection as
// the migration runs them (the MySQL scripts set session modes).
void seed(sql::Database& db, const std::string& driver) {
  // A failing script returns its error out of the callback, which ends the transaction and skips
  // the remaining scripts.
  auto done = db.Transaction([&](sql::Executor& tx) -> sql::Result<void> {
    for (const auto& script : cmd::migrate::migration::models::ScriptsFor(driver))
      if (auto ran = cmd::migrate::migration::models::ExecSql(tx, std::string(BRANDEL_SOURCE_DIR) + "/" + script); !ran)
        return ran;
    return {};
  });
  ASSERT_TRUE(done) << done.error().message;
}

// Each entry serves one case: a summary that is a text, one that is a number, and a path whose
// value is no object. The path with two parameters stands there in two spellings, so the title
// shows which one the consumer looked up.
constexpr const char* kDocument = R"({
  "swagger": "2.0",
  "paths": {
    "/api/v1/post/{id}": {"get": {"summary": "岗位详情"}, "put": {"summary": 5}},
    "/api/v1/two/{a}/{b}": {"get": {"summary": "both in braces"}},
    "/api/v1/two/:a/{b}": {"get": {"summary": "last in braces"}},
    "/api/v1/post": "not an object"
  }
})";

// The host inside the values tells the consumer which registered database to write to. The values
// are taken as a copy, so a test can reuse its own object.
Message message(std::string stream, boost::json::object values, const std::string& host) {
  values["__host"] = host;
  return Message{.id = "", .stream = std::move(stream), .values = std::move(values)};
}

boost::json::object route(const std::string& method, const std::string& path, const std::string& handler) {
  return {{"HttpMethod", method}, {"RelativePath", path}, {"Handler", handler}};
}

// Each test runs once per dialect on a freshly seeded database. SetUp also moves into an empty
// folder and registers the database under a host name; the consumers reach it only through that
// name in the shared registry.
class Consumers : public ::testing::TestWithParam<sql::Dialect> {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testsupport::ScratchDatabase>(GetParam(), "consumers");
    db_ = open(*scratch_);
    ASSERT_TRUE(db_);
    seed(*db_, scratch_->driver());
    // The consumers read docs/swagger.json of the working folder.
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    // The process id keeps the names of test processes running side by side apart.
    host_ = "console-" + std::to_string(::getpid()) + ".test";
    registry().SetDb(host_, db_);
  }
  // The registry outlives the test, and the route consumer writes to every database in it. Without
  // this step the next test would also reach this one's database, and the registry would keep the
  // handle alive.
  void TearDown() override {
    for (const auto& [host, db] : registry().GetDb()) registry().SetDb(host, nullptr);
  }
  static common::global::Runtime& registry() {
    // Made on first use and never deleted, so no destructor runs at program exit while something
    // might still refer to it.
    static common::global::Runtime& shared = *new common::global::Runtime;
    return shared;
  }

  template <class R>
  std::vector<R> rows(sql::Database& db) {
    std::vector<R> out;
    auto q = R{}.NewQuery(db.dialect());
    // Ordered by key, so the n-th row belongs to the n-th message stored.
    q.Order(q.Column(q.table(), "id") + " ASC");
    auto read = db.Find(q, out);
    EXPECT_TRUE(read) << read.error().message;
    return out;
  }

  // Members are destroyed in reverse order: the database handle goes before the scratch database
  // it is connected to, and the folder goes last.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::ScratchDatabase> scratch_;
  std::shared_ptr<sql::Database> db_;
  std::string host_;
};

size_t chars(const std::string& s) {
  size_t n = 0;
  // Counts the bytes that begin a UTF-8 character. Continuation bytes have the top bits 10, so
  // shifted by six they give 2. For é, C3 gives 3 and is counted, A9 gives 2 and is not: one
  // character.
  for (unsigned char c : s) n += (c >> 6) != 2;
  return n;
}

// The time travels as RFC 3339 text and the status as the text "1", not as a number; a numeric
// status is the bad case further down.
boost::json::object login_values(const std::string& user, const std::string& agent) {
  return {{"ipaddr", "10.1.2.3"}, {"loginLocation", ""}, {"loginTime", platform::record::Time::now().to_rfc3339()},
          {"status", "1"},        {"remark", agent},     {"browser", "Firefox 121.0"},
          {"os", "Linux x86_64"}, {"platform", "X11"},   {"username", user},
          {"msg", "登录失败"}};
}

TEST_P(Consumers, ALoginMessageBecomesOneRowWithItsTextsCutToTheirColumns) {
  // 600 characters, two bytes each past the first 100: cut by characters.
  const std::string agent = std::string(100, 'a') + [] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += "é";
    return s;
  }();
  const std::string user(300, 'u');
  ASSERT_TRUE(models::SaveLoginLog(registry(), message("login_log_queue", login_values(user, agent), host_)));
  auto stored = rows<models::SysLoginLog>(*db_);
  ASSERT_EQ(stored.size(), 1u);
  const auto& row = stored[0];
  EXPECT_EQ(chars(row.Remark), 255u);
  // 255 characters are the 100 letters and 155 of the é, so 100 + 155 * 2 = 410 bytes. A cut at
  // 255 bytes would keep far fewer characters.
  EXPECT_EQ(row.Remark, agent.substr(0, 100 + 155 * 2));
  // The name column is narrower, 128 characters, so each text is cut to its own column.
  EXPECT_EQ(row.Username, std::string(128, 'u'));
  EXPECT_EQ(row.Status, "1");
  EXPECT_EQ(row.Msg, "登录失败");
  EXPECT_EQ(row.Browser, "Firefox 121.0");
  EXPECT_EQ(row.Ipaddr, "10.1.2.3");
  EXPECT_FALSE(row.LoginTime.is_zero());
  EXPECT_FALSE(row.CreatedAt.is_zero());
  EXPECT_EQ(row.CreateBy, 0);
}

TEST_P(Consumers, ALoginMessageThatCannotBeStoredIsAFailure) {
  // No database for the host: the queue hands the message over again.
  auto lost = models::SaveLoginLog(registry(), message("login_log_queue", login_values("u", "ua"), "nowhere.test"));
  ASSERT_FALSE(lost);
  // This failure is returned, not swallowed, because the queue tries a message again only when its
  // consumer reports an error.
  EXPECT_EQ(lost.error().text, "db not exist");
  // A value of the wrong kind.
  auto values = login_values("u", "ua");
  // A number where the message must carry text; it is not converted, and no partial row is left
  // behind.
  values["status"] = 1;
  EXPECT_FALSE(models::SaveLoginLog(registry(), message("login_log_queue", values, host_)));
  EXPECT_TRUE(rows<models::SysLoginLog>(*db_).empty());
}

// Kinds are mixed here: statusCode, createBy and updateBy are numbers, while status is text.
boost::json::object opera_values(const std::string& result) {
  return {{"_fullPath", "/api/v1/post"},
          {"operUrl", "/api/v1/post?pageSize=10"},
          {"operIp", "10.1.2.3"},
          {"operLocation", ""},
          {"operName", "admin"},
          {"requestMethod", "GET"},
          {"operParam", R"({"password":"******"})"},
          {"operTime", platform::record::Time::now().to_rfc3339()},
          {"jsonResult", result},
          {"latencyTime", "1.5ms"},
          {"statusCode", 200},
          {"userAgent", "curl/8.0"},
          {"createBy", 1},
          {"updateBy", 1},
          {"status", "1"}};
}

TEST_P(Consumers, AnOperationMessageKeepsTheFirstHundredBytesOfTheAnswer) {
  const std::string han = "中";  // three bytes
  struct Case {
    // The answer is limited to 100 bytes, not characters. After 98 letters the three-byte
    // character covers bytes 99 to 101, so it is dropped whole and 98 remain. After 97 letters it
    // ends exactly at byte 100 and is kept.
    std::string result, stored;
  } cases[] = {
      {std::string(150, 'r'), std::string(100, 'r')},
      {std::string(100, 'r'), std::string(100, 'r')},
      {std::string(40, 'r'), std::string(40, 'r')},
      // The 100th byte lies inside a character: the cut comes before it.
      {std::string(98, 'r') + han + "tail", std::string(98, 'r')},
      {std::string(97, 'r') + han + "tail", std::string(97, 'r') + han},
  };
  for (const auto& c : cases)
    ASSERT_TRUE(models::SaveOperaLog(registry(), message("operate_log_queue", opera_values(c.result), host_)));
  auto stored = rows<models::SysOperaLog>(*db_);
  ASSERT_EQ(stored.size(), std::size(cases));
  // The rows come back in key order and were stored one after another, so row i belongs to case i.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(stored[i].JsonResult, cases[i].stored) << "case " << i;
  const auto& row = stored[0];
  EXPECT_EQ(row.OperUrl, "/api/v1/post?pageSize=10");
  EXPECT_EQ(row.OperParam, R"({"password":"******"})");
  EXPECT_EQ(row.RequestMethod, "GET");
  EXPECT_EQ(row.LatencyTime, "1.5ms");
  EXPECT_EQ(row.Status, "1");
  EXPECT_EQ(row.CreateBy, 1);
  EXPECT_EQ(row.UpdateBy, 1);
  // The message carries no title, and the column stays empty instead of failing the insert.
  EXPECT_EQ(row.Title, "");
}

TEST_P(Consumers, AnOperationMessageWithOverLongTextsIsStillStored) {
  auto values = opera_values("{}");
  // 12 characters and 3000 more make 3012, cut to 255. All the texts here are ASCII, so bytes and
  // characters agree.
  values["operUrl"] = "/api/v1/x?q=" + std::string(3000, 'q');
  values["userAgent"] = std::string(600, 'a');
  values["operName"] = std::string(200, 'n');
  ASSERT_TRUE(models::SaveOperaLog(registry(), message("operate_log_queue", values, host_)));
  auto stored = rows<models::SysOperaLog>(*db_);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].OperUrl.size(), 255u);
  EXPECT_EQ(stored[0].UserAgent.size(), 255u);
  EXPECT_EQ(stored[0].OperName.size(), 128u);
}

TEST_P(Consumers, AnOperationMessageThatCannotBeStoredIsDroppedWithoutFailing) {
  // Success is reported although nothing was stored. That ends the matter for the queue: an
  // operation record is given up where a login record would be tried again.
  EXPECT_TRUE(models::SaveOperaLog(registry(), message("operate_log_queue", opera_values("{}"), "nowhere.test")));
  auto values = opera_values("{}");
  // A text where a number is expected drops the whole record, again without an error.
  values["createBy"] = "one";
  EXPECT_TRUE(models::SaveOperaLog(registry(), message("operate_log_queue", values, host_)));
  EXPECT_TRUE(rows<models::SysOperaLog>(*db_).empty());
}

// The retry rule of the in-process queue meets the two consumers: a login
// record is tried four times in all, an operation record once.
TEST_P(Consumers, OnlyTheLoginRecordIsHandedOverAgain) {
  platform::queue::MemoryQueue queue;
  // Atomic, because the consumers run on the queue's side while this thread polls the counters.
  std::atomic<int> login_calls = 0, opera_calls = 0;
  queue.Register("login_log_queue", [&](const Message& m) {
    ++login_calls;
    return models::SaveLoginLog(registry(), m);
  });
  queue.Register("operate_log_queue", [&](const Message& m) {
    ++opera_calls;
    return models::SaveOperaLog(registry(), m);
  });
  // Both messages name a host without a database, so each consumer meets the same failure and only
  // their return values differ.
  ASSERT_TRUE(queue.Append(message("login_log_queue", login_values("u", "ua"), "nowhere.test")));
  ASSERT_TRUE(queue.Append(message("operate_log_queue", opera_values("{}"), "nowhere.test")));
  // Retries after 1, 2 and 3 seconds.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return login_calls >= 4; }, 10s));
  std::this_thread::sleep_for(500ms);  // time for a fifth try that must not come
  EXPECT_EQ(login_calls, 4);
  EXPECT_EQ(opera_calls, 1);
  // After the fourth failure the message is gone and not put back in the queue.
  EXPECT_EQ(queue.Waiting("login_log_queue"), 0u);
  // The consumers hold references to the counters, which are destroyed before the queue, so the
  // queue is stopped first.
  queue.Shutdown();
}

// The host is empty because a route list is meant for all registered databases, not for one.
Message route_list(const boost::json::array& list) { return message("api_check_queue", {{"List", list}}, ""); }

// Eight of these ten are to be recorded. Two HEAD routes are left out: the twin of the GET on
// post/:id, and /info. The other HEAD routes, for static files, the document viewer, the form
// generator and the table pages, stay.
const boost::json::array kRoutes = {
    route("GET", "/api/v1/post/:id", "SysPost.Get"),        route("HEAD", "/api/v1/post/:id", "SysPost.Get"),
    route("PUT", "/api/v1/post/:id", "SysPost.Update"),     route("POST", "/api/v1/post", "SysPost.Insert"),
    route("GET", "/api/v1/two/:a/:b", "Two.Get"),           route("HEAD", "/static/*filepath", "static"),
    route("HEAD", "/swagger/admin/*any", "swagger.viewer"), route("HEAD", "/form-generator/*filepath", "static"),
    route("HEAD", "/api/v1/sys/tables/page", "tables"),     route("HEAD", "/info", "info"),
};

// "ACTION path title handle" of every live row, in key order.
std::vector<std::string> api_rows(sql::Database& db) {
  std::vector<models::SysApi> out;
  // The model's own query leaves out soft-deleted rows, which the last step of the next test
  // depends on.
  auto q = models::SysApi{}.NewQuery(db.dialect());
  q.Order(q.Column(q.table(), "id") + " ASC");
  EXPECT_TRUE(db.Find(q, out));
  std::vector<std::string> lines;
  for (const auto& r : out) lines.push_back(r.Action + " " + r.Path + " [" + r.Title + "] " + r.Handle);
  return lines;
}

TEST_P(Consumers, TheRouteListFillsTheRegistryOnceWithTitlesFromTheDocument) {
  dir_.Write("docs/swagger.json", kDocument);
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list(kRoutes)));
  // The rows follow the order of the list. For /two/:a/:b the title comes from the key with only
  // the last parameter in braces, not from the one with both.
  const std::vector<std::string> expected = {
      "GET /api/v1/post/:id [岗位详情] SysPost.Get",
      "PUT /api/v1/post/:id [] SysPost.Update",  // a summary that is not a text
      "POST /api/v1/post [] SysPost.Insert",     // a path entry that is not an object
      "GET /api/v1/two/:a/:b [last in braces] Two.Get",
      "HEAD /static/*filepath [] static",
      "HEAD /swagger/admin/*any [] swagger.viewer",
      "HEAD /form-generator/*filepath [] static",
      "HEAD /api/v1/sys/tables/page [] tables",
  };
  EXPECT_EQ(api_rows(*db_), expected);

  // A second delivery adds nothing and leaves an edited row as it is.
  ASSERT_TRUE(db_->Exec({"UPDATE sys_api SET title = 'edited' WHERE action = 'POST'", {}}));
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list(kRoutes)));
  auto again = api_rows(*db_);
  ASSERT_EQ(again.size(), expected.size());
  // A route already present is skipped, not updated, so a title changed by hand survives the next
  // delivery.
  EXPECT_EQ(again[2], "POST /api/v1/post [edited] SysPost.Insert");

  // A soft-deleted row does not count as present.
  ASSERT_TRUE(db_->Exec({"UPDATE sys_api SET deleted_at = created_at WHERE action = 'PUT'", {}}));
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list(kRoutes)));
  // Seven rows were live after the deletion. Eight again means PUT was inserted anew, while the
  // seven others were recognised and not doubled.
  EXPECT_EQ(api_rows(*db_).size(), expected.size());
}

TEST_P(Consumers, WithoutTheDocumentTheTitlesStayEmpty) {
  // The folder holds no document yet. Titles are an extra, so its absence must not keep the routes
  // from being stored.
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list({route("GET", "/api/v1/post/:id", "SysPost.Get")})));
  EXPECT_EQ(api_rows(*db_), (std::vector<std::string>{"GET /api/v1/post/:id [] SysPost.Get"}));
  dir_.Write("docs/swagger.json", "{ not json");
  // A different path from the first one, because a route already stored would be skipped and prove
  // nothing about the broken document.
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list({route("GET", "/api/v1/post", "SysPost.GetPage")})));
  EXPECT_EQ(api_rows(*db_).back(), "GET /api/v1/post [] SysPost.GetPage");
}

TEST_P(Consumers, EveryRegisteredDatabaseGetsEveryRoute) {
  testsupport::ScratchDatabase other_scratch(GetParam(), "consumers_other");
  auto other = open(other_scratch);
  ASSERT_TRUE(other);
  seed(*other, other_scratch.driver());
  registry().SetDb("other-" + host_, other);
  dir_.Write("docs/swagger.json", kDocument);
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list(kRoutes)));
  // The lines contain the titles too, so the document was applied to both databases.
  EXPECT_EQ(api_rows(*other), api_rows(*db_));
  // Without a fixed count, two empty tables would pass as equal.
  EXPECT_EQ(api_rows(*other).size(), 8u);
}

TEST_P(Consumers, AnOverLongPathIsRecordedOnceAsTheColumnHoldsIt) {
  // 8 + 200 = 208 characters, while the column holds 128.
  const std::string path = "/api/v1/" + std::string(200, 'p');
  const boost::json::array list = {route("GET", path, std::string(300, 'h'))};
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list(list)));
  // The second delivery must look for the cut path. Searching for all 208 characters would never
  // match the stored 128, and each delivery would add another row.
  ASSERT_TRUE(models::SaveSysApi(registry(), route_list(list)));
  std::vector<models::SysApi> out;
  ASSERT_TRUE(db_->Find(models::SysApi{}.NewQuery(db_->dialect()), out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Path, path.substr(0, 128));
  EXPECT_EQ(out[0].Handle.size(), 128u);
}

TEST_P(Consumers, ADatabaseFailureEndsTheRunAndAMalformedListIsItsOwnError) {
  testsupport::ScratchDatabase bare(GetParam(), "consumers_bare");
  // This database is opened but not seeded, so it has no sys_api table and the first statement on
  // it fails.
  registry().SetDb("bare-" + host_, open(bare));
  auto failed = models::SaveSysApi(registry(), route_list(kRoutes));
  ASSERT_FALSE(failed);
  // Start and end are compared separately, as the text between them comes from the database and
  // differs by dialect. The blanks and the line break at the end belong to the message.
  EXPECT_TRUE(failed.error().text.starts_with("Models SaveSysApi error: ")) << failed.error().text;
  EXPECT_TRUE(failed.error().text.ends_with(" \r\n ")) << failed.error().text;

  // The bare database is taken out first, so the next error can only come from the list itself.
  // That one carries no prefix.
  registry().SetDb("bare-" + host_, nullptr);
  auto malformed = models::SaveSysApi(registry(), message("api_check_queue", {{"List", "not a list"}}, ""));
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().text, "List: expected a list");
  // Neither run has left a row in the seeded database either.
  EXPECT_TRUE(api_rows(*db_).empty());
}

// The suffix turns each dialect into a readable test name that can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Servers, Consumers, ::testing::Values(sql::Dialect::kMysql, sql::Dialect::kPostgres),
                         [](const auto& info) { return info.param == sql::Dialect::kMysql ? "mysql" : "postgres"; });

TEST(ApiDocumentKey, OnlyTheLastParameterTakesBraces) {
  // Only the last :name is rewritten. The name stops at the first character that cannot belong to
  // it, so :x-y becomes {x}-y. A colon without a name is no parameter: in /:x/: the braces go to
  // x, and /: stays as it is. A *wildcard is not touched.
  const std::pair<const char*, const char*> cases[] = {
      {"/api/v1/post/:id", "/api/v1/post/{id}"},
      {"/api/v1/a/:x/b/:y", "/api/v1/a/:x/b/{y}"},
      {"/api/v1/a/:x/b", "/api/v1/a/{x}/b"},
      {"/api/v1/a/:x-y", "/api/v1/a/{x}-y"},
      {"/api/v1/a/:x/:", "/api/v1/a/{x}/:"},
      {"/static/*filepath", "/static/*filepath"},
      {"/api/v1/post", "/api/v1/post"},
      {"/:", "/:"},
      {"", ""},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(models::ApiDocumentKey(path), key) << path;
}

}  // namespace
