// The job core and the job API from the outside: the built server over a
// console database that it migrated and seeded itself, on MariaDB and on
// PostgreSQL, the seeded admin's token, jobs that call a loopback recorder,
// and the job lines on the server's standard output. The seed holds job 1,
// stopped.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "console.h"
#include "harness.h"
#include "http_recorder.h"
#include "own_services.h"
#include "platform/jwt/jwt.h"

namespace {

using namespace std::chrono_literals;
using e2e::BrandelServer;
using testsupport::HttpRecorder;

const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

class JobsE2E : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    console_ = std::make_unique<testsupport::ScratchDatabase>(testsupport::DialectOf(GetParam()), "brandel_jobs_e2e");
    ASSERT_TRUE(e2e::Migrate(*console_));
  }
  void TearDown() override {
    if (server_) server_->Interrupt();
    server_.reset();
  }

  void StartServer() {
    BrandelServer::Options o;
    o.port = e2e::FreePort();
    o.settings = e2e::DefaultSettingsOn(*console_, o.port);
    server_ = std::make_unique<BrandelServer>(std::move(o));
    ASSERT_TRUE(server_->Start()) << server_->Err() << server_->Out();
    ASSERT_TRUE(WaitForOutput(" \\[INFO\\] JobCore start success\\.")) << server_->Out();
  }
  bool WaitForOutput(const std::string& pattern, std::chrono::milliseconds limit = 15s) {
    const std::regex re(pattern);
    return testsupport::WaitUntil([&] { return std::regex_search(server_->Out(), re); }, limit, 20ms);
  }

  void Exec(const std::string& statement) { console_->Exec(statement); }
  // Inserts a row with the given job number.
  void Row(int id, const std::string& name, int type, int status, const std::string& expression,
           const std::string& target, int entry_id = 0) {
    Exec(
        "INSERT INTO sys_job (job_id, job_name, job_group, job_type, cron_expression, invoke_target, args, "
        "misfire_policy, concurrent, status, entry_id, create_by, update_by, created_at, updated_at) VALUES (" +
        std::to_string(id) + ", '" + name + "', 'DEFAULT', " + std::to_string(type) + ", '" + expression + "', '" +
        target + "', '', 1, 1, " + std::to_string(status) + ", " + std::to_string(entry_id) +
        ", 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
    if (GetParam() == "postgres")
      Exec("SELECT setval(pg_get_serial_sequence('sys_job', 'job_id'), (SELECT MAX(job_id) FROM sys_job))");
  }
  int64_t Column(int id, const std::string& column) {
    const std::string v = console_->Scalar("SELECT " + column + " FROM sys_job WHERE job_id = " + std::to_string(id));
    return v.empty() ? 0 : std::stoll(v);
  }

  e2e::HttpResponse Api(std::string_view method, std::string_view target, std::string_view body = {},
                        std::string token = e2e::TestToken(1), std::string host = {}) {
    e2e::HeaderList h = {{"Authorization", "Bearer " + token}};
    if (!body.empty()) h.emplace_back("Content-Type", "application/json");
    if (!host.empty()) h.emplace_back("Host", host);
    auto r = e2e::Call(server_->port(), method, target, h, body);
    EXPECT_TRUE(r) << method << " " << target << ": no answer";
    return r.value_or(e2e::HttpResponse{});
  }
  static boost::json::object Json(const e2e::HttpResponse& r) {
    boost::system::error_code ec;
    auto v = boost::json::parse(r.body, ec);
    EXPECT_FALSE(ec) << r.body;
    return v.is_object() ? v.as_object() : boost::json::object{};
  }
  static void ExpectAnswer(const e2e::HttpResponse& r, int code, std::string_view msg) {
    auto j = Json(r);
    EXPECT_EQ(j["code"], code) << r.body;
    if (msg.empty()) {
      EXPECT_FALSE(j.contains("msg")) << r.body;
    } else {
      EXPECT_EQ(j["msg"], boost::json::value(msg)) << r.body;
    }
  }

  std::unique_ptr<testsupport::ScratchDatabase> console_;
  std::unique_ptr<BrandelServer> server_;
};

// The job lines of the output, in their order: the time, a blank, then the
// item that begins with a blank. The banner, printed meanwhile by the
// server's own thread, may fall between them.
std::string job_lines(const std::string& out) {
  static const std::regex line("^" + kTime + "  \\[[A-Z]+\\] .*$");
  std::istringstream in(out);
  std::string lines;
  for (std::string l; std::getline(in, l);)
    if (std::regex_match(l, line)) lines += l + "\n";
  return lines;
}

TEST_P(JobsE2E, EmptyTableStartsWithTheBuiltInJobs) {
  StartServer();
  const std::string lines = job_lines(server_->Out());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      lines, m,
      std::regex(kTime + "  \\[INFO\\] JobCore Starting\\.\\.\\.\n" + kTime + "  \\[INFO\\] JobCore total:0\n" + kTime +
                 "  \\[INFO\\] LTV data generation job added successfully, entry ID: (\\d+)\n" + kTime +
                 "  \\[INFO\\] GetDailyDashBoard job added successfully, entry ID: (\\d+)\n" + kTime +
                 "  \\[INFO\\] JobCore start success\\.\n")))
      << server_->Out();
  EXPECT_GT(std::stoi(m[1]), 0);
  EXPECT_GT(std::stoi(m[2]), std::stoi(m[1]));
}

TEST_P(JobsE2E, StartUpLoadsTheEnabledRows) {
  HttpRecorder rec;
  Exec("UPDATE sys_job SET entry_id = 9 WHERE job_id = 1");  // the seeded job, stopped
  Row(2, "kind three", 3, 2, "* * * * * *", "ExamplesOne");
  Row(3, "exec", 2, 2, "@every 1h", "ExamplesOne");
  Row(4, "seven", 1, 2, "0 0 0 0 0 0 0", rec.Url("/seven"));
  Row(5, "http", 1, 2, "@every 1h", rec.Url("/hook"), 4);
  StartServer();
  EXPECT_EQ(Column(1, "entry_id"), 0);
  EXPECT_EQ(Column(2, "entry_id"), 0);
  EXPECT_GT(Column(3, "entry_id"), 0);
  EXPECT_EQ(Column(4, "entry_id"), 0);
  EXPECT_GT(Column(5, "entry_id"), Column(3, "entry_id"));
  EXPECT_TRUE(
      std::regex_search(server_->Out(), std::regex(kTime + "  \\[ERROR\\] JobCore AddJob error expected 5 or 6 fields, "
                                                           "found 7: 0 0 0 0 0 0 0\n")))
      << server_->Out();
  EXPECT_EQ(server_->Out().find("total:0"), std::string::npos);
}

TEST_P(JobsE2E, RecordRoutes) {
  for (int id = 2; id <= 4; ++id)
    Row(id, id == 2 ? "LTV sync" : "job " + std::to_string(id), 2, 2, "@every 1h", "ExamplesOne");
  StartServer();

  auto created =
      Api("POST", "/api/v1/sysjob",
          R"({"jobName":"nightly","jobGroup":"SYSTEM","jobType":1,"cronExpression":"0 0 3 * * *",)"
          R"("invokeTarget":"http://127.0.0.1:1/x","status":2,"misfirePolicy":1,"concurrent":1,"entryId":77})");
  ExpectAnswer(created, 200, "创建成功");
  const int64_t id = Json(created)["data"].as_int64();
  EXPECT_EQ(id, 5);
  EXPECT_EQ(Column(5, "entry_id"), 0) << "only the job core writes entry ids";
  EXPECT_EQ(Column(5, "create_by"), 1);

  auto found = Json(Api("GET", "/api/v1/sysjob?jobName=ltv"));
  EXPECT_EQ(found["msg"], "查询成功");
  auto& page = found["data"].as_object();
  EXPECT_EQ(page["count"], 1);
  ASSERT_EQ(page["list"].as_array().size(), 1u);
  auto& row = page["list"].as_array()[0].as_object();
  EXPECT_EQ(row["jobName"], "LTV sync");
  EXPECT_TRUE(row.contains("entry_id"));
  EXPECT_FALSE(row.contains("entryId"));
  EXPECT_FALSE(row.contains("deletedAt"));

  auto all = Json(Api("GET", "/api/v1/sysjob"));
  EXPECT_EQ(all["data"].as_object()["count"], 5);
  EXPECT_EQ(all["data"].as_object()["pageIndex"], 1);
  EXPECT_EQ(all["data"].as_object()["pageSize"], 10);

  auto view = Json(Api("GET", "/api/v1/sysjob/2"));
  EXPECT_EQ(view["msg"], "查询成功");
  EXPECT_TRUE(view["data"].as_object().contains("entryId"));
  EXPECT_FALSE(view["data"].as_object().contains("entry_id"));
  ExpectAnswer(Api("GET", "/api/v1/sysjob/999"), 404, "查看对象不存在或无权查看");

  const int64_t scheduled = Column(2, "entry_id");
  EXPECT_GT(scheduled, 0);
  auto updated = Api("PUT", "/api/v1/sysjob", R"({"jobId":2,"jobName":"LTV sync 2","status":0,"entryId":55})");
  ExpectAnswer(updated, 200, "更新成功");
  EXPECT_EQ(Json(updated)["data"], 2);
  EXPECT_EQ(Column(2, "status"), 2) << "a zero is not written";
  EXPECT_EQ(Column(2, "entry_id"), scheduled) << "only the job core writes entry ids";
  EXPECT_EQ(Column(2, "update_by"), 1);
  ExpectAnswer(Api("PUT", "/api/v1/sysjob", R"({"jobId":999,"jobName":"x"})"), 403, "无权更新该数据");

  auto removed = Api("DELETE", "/api/v1/sysjob", R"({"ids":[3,4]})");
  ExpectAnswer(removed, 200, "删除成功");
  EXPECT_EQ(Json(removed)["data"], 0);
  EXPECT_EQ(Json(Api("GET", "/api/v1/sysjob"))["data"].as_object()["count"], 3);
  ExpectAnswer(Api("DELETE", "/api/v1/sysjob", "{}"), 403, "无权删除该数据");
  ExpectAnswer(Api("DELETE", "/api/v1/sysjob", R"({"ids":[3]})"), 403, "无权删除该数据");
}

// Gaps between the recorder's requests from `from` on, in milliseconds.
std::vector<int64_t> gaps(const HttpRecorder& rec, std::size_t from) {
  const auto r = rec.Requests();
  std::vector<int64_t> out;
  for (std::size_t i = from + 1; i < r.size(); ++i)
    out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(r[i].received - r[i - 1].received).count());
  return out;
}

// The job that a test watches to know that due times have passed: row 9,
// calling `witness` every second. A check that a job calls no more waits
// for the witness's calls of the due times in question, not for the clock.
constexpr int kWitness = 9;
// True once `witness` has been called `n` more times.
bool periods_pass(const HttpRecorder& witness, std::size_t n) {
  return witness.WaitForRequests(witness.Requests().size() + n, 30s);
}

TEST_P(JobsE2E, StartAndRemoveInTheRunningScheduler) {
  HttpRecorder rec, witness;
  rec.SetAnswer(404, "not here");
  Row(2, "hook", 1, 2, "* * * * * *", rec.Url("/hook"));
  Row(kWitness, "witness", 1, 2, "* * * * * *", witness.Url("/tick"));
  Exec("UPDATE sys_job SET status = 1 WHERE job_id = 2");  // not scheduled at start
  StartServer();
  Exec("UPDATE sys_job SET status = 2 WHERE job_id = 2");
  Row(3, "stopped", 1, 1, "* * * * * *", rec.Url("/stopped"));

  ExpectAnswer(Api("GET", "/api/v1/job/start/2"), 200, "");
  const int64_t first = Column(2, "entry_id");
  EXPECT_GT(first, 0);
  ASSERT_TRUE(rec.WaitForRequests(3, 5s));
  for (auto gap : gaps(rec, 0)) EXPECT_GT(gap, 300) << "more than one GET per second";
  const auto r = rec.Requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/hook");
  EXPECT_EQ(r.Header("Accept"), "*/*");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");

  // Started again: the row holds the new entry, and the old one is gone.
  ExpectAnswer(Api("GET", "/api/v1/job/start/2"), 200, "");
  EXPECT_GT(Column(2, "entry_id"), first);
  const std::size_t before = rec.Requests().size();
  ASSERT_TRUE(rec.WaitForRequests(before + 3, 5s));
  for (auto gap : gaps(rec, before)) EXPECT_GT(gap, 300) << "the first entry still runs";

  ExpectAnswer(Api("GET", "/api/v1/job/start/3"), 500, "当前Job是关闭状态不能被启动，请先启用。");
  EXPECT_EQ(Column(3, "entry_id"), 0);
  ExpectAnswer(Api("GET", "/api/v1/job/start/abc"), 422, "参数验证失败");
  ExpectAnswer(Api("GET", "/api/v1/job/remove/abc"), 422, "参数验证失败");

  // Each run calls once (any answer ends it). Removed as soon as a run has
  // called, the entry has no run under way: the next is a period away,
  // and the scheduler starts none once the removal has answered.
  const std::size_t ran = rec.Requests().size();
  ASSERT_TRUE(rec.WaitForRequests(ran + 1, 5s));
  ExpectAnswer(Api("GET", "/api/v1/job/remove/2"), 200, "");
  EXPECT_EQ(Column(2, "entry_id"), 0);
  const std::size_t after = rec.Requests().size();
  ASSERT_TRUE(periods_pass(witness, 3)) << "two periods in which the removed entry must not call";
  EXPECT_EQ(rec.Requests().size(), after) << "the entry still runs";
  EXPECT_TRUE(std::regex_search(server_->Out(),
                                std::regex(kTime + "  \\[INFO\\] JobCore Remove success ,info entryID : \\d+\n")));
}

// A job deleted while its entry runs stops running: its entry leaves the
// scheduler with the row.
TEST_P(JobsE2E, ADeletedJobRunsNoMore) {
  HttpRecorder rec, witness;
  Row(2, "hook", 1, 2, "* * * * * *", rec.Url("/hook"));
  Row(kWitness, "witness", 1, 2, "* * * * * *", witness.Url("/tick"));
  StartServer();
  EXPECT_GT(Column(2, "entry_id"), 0);
  ASSERT_TRUE(rec.WaitForRequests(2, 5s)) << server_->Out();

  ExpectAnswer(Api("DELETE", "/api/v1/sysjob", R"({"ids":[2]})"), 200, "删除成功");
  const std::size_t at_delete = rec.Requests().size();
  EXPECT_EQ(Column(2, "entry_id"), 0);
  ASSERT_TRUE(periods_pass(witness, 4)) << "three periods in which the deleted job must not call";
  // A run already under way when the delete was answered may still make its one call.
  EXPECT_LE(rec.Requests().size(), at_delete + 1) << "the deleted job still runs";
}

// Established connections from this machine to `port` on loopback: the
// tries of the server's HTTP jobs that are open.
std::size_t connections_to(int port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the heading
  std::size_t n = 0;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "01" && remote.ends_with(std::string(":") + hex)) ++n;
  }
  return n;
}

// Jobs whose URLs take each request and never answer: their runs overlap
// up to the bound and hold that many connections, no more; removing one
// job and deleting the other closes their tries at once, and neither job
// sends anything more.
TEST_P(JobsE2E, AJobWhoseURLNeverAnswersIsBoundedAndStopsWhenRemovedOrDeleted) {
  HttpRecorder removed, deleted, witness;
  for (HttpRecorder* rec : {&removed, &deleted}) rec->AnswerAfter(std::chrono::hours(1));
  Row(2, "removed", 1, 2, "* * * * * *", removed.Url("/hook"));
  Row(3, "deleted", 1, 2, "* * * * * *", deleted.Url("/hook"));
  Row(kWitness, "witness", 1, 2, "* * * * * *", witness.Url("/tick"));
  StartServer();
  constexpr std::size_t kBound = 8;
  for (HttpRecorder* rec : {&removed, &deleted}) ASSERT_TRUE(rec->WaitForRequests(kBound, 20s)) << server_->Out();
  ASSERT_TRUE(periods_pass(witness, 4)) << "three due times past the bound";
  for (HttpRecorder* rec : {&removed, &deleted}) {
    EXPECT_EQ(rec->Requests().size(), kBound);
    EXPECT_EQ(connections_to(rec->port()), kBound);
  }

  ExpectAnswer(Api("GET", "/api/v1/job/remove/2"), 200, "");
  ExpectAnswer(Api("DELETE", "/api/v1/sysjob", R"({"ids":[3]})"), 200, "删除成功");
  for (HttpRecorder* rec : {&removed, &deleted})
    EXPECT_TRUE(testsupport::WaitUntil([&] { return connections_to(rec->port()) == 0; }, 5s, 50ms))
        << connections_to(rec->port()) << " tries still open";
  ASSERT_TRUE(periods_pass(witness, 4)) << "three periods in which neither job may call";
  for (HttpRecorder* rec : {&removed, &deleted}) EXPECT_EQ(rec->Requests().size(), kBound) << "the job still runs";
  EXPECT_EQ(server_->Out().find("Retry after"), std::string::npos) << "a stopped try is no failure";
}

TEST_P(JobsE2E, StartAndRemoveTakeTheRoleCheck) {
  Row(2, "exec", 2, 2, "@every 1h", "ExamplesOne");
  StartServer();
  // A user of role "guest", which holds no rule.
  const std::string guest = e2e::Console::TokenOfRole(*console_, "guest");
  const int64_t entry = Column(2, "entry_id");
  for (const char* target : {"/api/v1/job/start/2", "/api/v1/job/remove/2", "/api/v1/sysjob"}) {
    auto r = Api("GET", target, {}, guest);
    EXPECT_EQ(r.body, R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})") << target;
  }
  EXPECT_EQ(Column(2, "entry_id"), entry);
  // Without a token at all.
  auto r = e2e::Call(server_->port(), "GET", "/api/v1/job/start/2");
  ASSERT_TRUE(r);
  EXPECT_EQ(Json(*r)["code"], 401) << r->body;
}

TEST_P(JobsE2E, InterruptEndsTheJobCoreDuringARetryWait) {
  HttpRecorder gone;
  gone.Refuse();
  Row(2, "unreachable", 1, 2, "* * * * * *", gone.Url("/"));
  StartServer();
  ASSERT_TRUE(WaitForOutput("Retry after the task fails 5 seconds!")) << server_->Out();
  auto exit = server_->Interrupt(15s);
  server_.reset();
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_LT(exit.took, 5s);
}

INSTANTIATE_TEST_SUITE_P(Servers, JobsE2E, ::testing::Values("mysql", "postgres"),
                         [](const auto& info) { return info.param == "mysql" ? "MariaDB" : "PostgreSQL"; });

// Two console databases: one scheduler each, the built-in jobs in the first only.
TEST(JobsE2EHosts, OneSchedulerPerDatabase) {
  testsupport::ScratchDatabase a(platform::sql::Dialect::kMysql, "brandel_jobs_host_a"),
      b(platform::sql::Dialect::kMysql, "brandel_jobs_host_b");
  ASSERT_TRUE(e2e::Migrate(a) && e2e::Migrate(b));
  BrandelServer::Options o;
  o.port = e2e::FreePort();
  o.settings = e2e::DefaultSettingsOn(a, o.port) +
               "  databases:\n    a.example:\n      driver: mysql\n      source: \"" + a.source() +
               "\"\n    b.example:\n      driver: mysql\n      source: \"" + b.source() + "\"\n";
  BrandelServer server(std::move(o));
  ASSERT_TRUE(server.Start()) << server.Err() << server.Out();
  testsupport::WaitUntil(
      [&] {
        const std::string out = server.Out();
        return out.find("start success.\n") != out.rfind("start success.\n");
      },
      10s, 20ms);
  const std::string out = server.Out();
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" [INFO] JobCore start success."), 2u) << out;
  EXPECT_EQ(count(" [INFO] LTV data generation job added successfully"), 1u) << out;
  EXPECT_EQ(count(" [INFO] GetDailyDashBoard job added successfully"), 1u) << out;

  auto call = [&](const std::string& target, const std::string& host) {
    auto r =
        e2e::Call(server.port(), "GET", target, {{"Authorization", "Bearer " + e2e::TestToken(1)}, {"Host", host}});
    EXPECT_TRUE(r);
    return boost::json::parse(r ? r->body : "{}").as_object();
  };
  // Host b's scheduler holds no built-in jobs: its first entry is 1.
  b.Exec("UPDATE sys_job SET status = 2 WHERE job_id = 1");
  EXPECT_EQ(call("/api/v1/job/start/1", "b.example")["code"], 200);
  EXPECT_EQ(b.Scalar("SELECT entry_id FROM sys_job WHERE job_id = 1"), "1");
  EXPECT_EQ(a.Scalar("SELECT entry_id FROM sys_job WHERE job_id = 1"), "0");
  // A host with neither database nor scheduler.
  auto none = call("/api/v1/job/start/1", "c.example");
  EXPECT_EQ(none["code"], 500);
  EXPECT_EQ(none["msg"], "db connect not exist");
  // The job records answer it the same way.
  auto no_records = call("/api/v1/sysjob", "c.example");
  EXPECT_EQ(no_records["code"], 500);
  EXPECT_EQ(no_records["msg"], "db connect not exist");
  EXPECT_EQ(server.Interrupt().status, 0);
}

// An enabled HTTP job `id` of `console` that calls `url` every second.
void tick_row(testsupport::ScratchDatabase& console, int id, const std::string& url) {
  console.Exec(
      "INSERT INTO sys_job (job_id, job_name, job_group, job_type, cron_expression, invoke_target, args, "
      "misfire_policy, concurrent, status, entry_id, create_by, update_by, created_at, updated_at) VALUES (" +
      std::to_string(id) + ", 'tick', 'DEFAULT', 1, '* * * * * *', '" + url +
      "', '', 1, 1, 2, 0, 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
}

// Two servers on `console`, with `extra` settings lines, started (a server
// that does not start is a test failure).
std::vector<std::unique_ptr<BrandelServer>> two_servers(const testsupport::ScratchDatabase& console,
                                                        const std::string& extra) {
  std::vector<std::unique_ptr<BrandelServer>> servers;
  for (int i = 0; i < 2; ++i) {
    BrandelServer::Options o;
    o.port = e2e::FreePort();
    o.settings = e2e::DefaultSettingsOn(console, o.port) + extra;
    servers.push_back(std::make_unique<BrandelServer>(std::move(o)));
    if (!servers.back()->Start()) ADD_FAILURE() << servers.back()->Err() << servers.back()->Out();
  }
  return servers;
}

// Two servers on one console database and one Redis in the cache settings,
// without a locker, so both run every job. A job removed or deleted through
// one stops on both within seconds; a job deleted while the Redis is down
// runs on in the other until its subscription is made again, which looks at
// the rows of its jobs.
class JobsE2EInstances : public ::testing::TestWithParam<std::string> {};

TEST_P(JobsE2EInstances, ARemovedOrDeletedJobStopsOnEveryServer) {
  testsupport::ScratchDatabase console(testsupport::DialectOf(GetParam()), "brandel_jobs_stop");
  ASSERT_TRUE(e2e::Migrate(console));
  testsupport::OwnRedis redis;
  ASSERT_TRUE(redis.Start());
  HttpRecorder removed, deleted, deleted_offline;
  int id = 2;
  for (HttpRecorder* rec : {&removed, &deleted, &deleted_offline}) tick_row(console, id++, rec->Url("/tick"));
  auto servers = two_servers(console, "  cache:\n    redis:\n      addr: '" + redis.addr() + "'\n");
  ASSERT_FALSE(HasFailure());
  // Both listen once a notice reaches two subscribers (0 names no job).
  ASSERT_TRUE(
      testsupport::WaitUntil([&] { return redis.Command("PUBLISH /sysjob 0").starts_with(":2\r"); }, 15s, 50ms));
  auto call = [&](std::string_view method, std::string_view target, std::string_view body = {}) {
    e2e::HeaderList h = {{"Authorization", "Bearer " + e2e::TestToken(1)}};
    if (!body.empty()) h.emplace_back("Content-Type", "application/json");
    auto r = e2e::Call(servers[0]->port(), method, target, h, body);
    EXPECT_TRUE(r);
    return boost::json::parse(r ? r->body : "{}").as_object();
  };
  // Requests from `rec` in the `window` after `settle` has passed.
  auto ran = [](const HttpRecorder& rec, std::chrono::milliseconds settle, std::chrono::milliseconds window) {
    std::this_thread::sleep_for(settle);  // the stop or the subscription takes effect meanwhile
    const std::size_t at = rec.Requests().size();
    std::this_thread::sleep_for(window);  // the window whose calls are counted
    return rec.Requests().size() - at;
  };
  // Both servers run each job: about two requests a second.
  EXPECT_GE(ran(deleted, 0s, 3s), 4u);

  EXPECT_EQ(call("GET", "/api/v1/job/remove/2")["code"], 200);
  EXPECT_EQ(call("DELETE", "/api/v1/sysjob", R"({"ids":[3]})")["code"], 200);
  // Within 5 s both have stopped: nothing more after that, while the third
  // job, which still runs on both, shows that the time has come.
  std::this_thread::sleep_for(5s);  // the time a stop notice may take
  const std::size_t removed_at = removed.Requests().size(), deleted_at = deleted.Requests().size();
  EXPECT_GE(ran(deleted_offline, 0s, 3s), 4u) << "the third job stopped too";
  EXPECT_EQ(removed.Requests().size(), removed_at) << servers[1]->Out();
  EXPECT_EQ(deleted.Requests().size(), deleted_at) << servers[1]->Out();

  redis.Stop();
  EXPECT_EQ(call("DELETE", "/api/v1/sysjob", R"({"ids":[4]})")["code"], 200);
  // The first server stopped it; the second did not hear of it.
  const std::size_t offline = ran(deleted_offline, 2s, 3s);
  EXPECT_GE(offline, 2u);
  EXPECT_LE(offline, 4u) << "both servers still run it";
  ASSERT_TRUE(redis.Start());
  EXPECT_EQ(ran(deleted_offline, 5s, 3s), 0u) << servers[1]->Out();
  for (auto& server : servers) EXPECT_EQ(server->Interrupt().status, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, JobsE2EInstances, ::testing::Values("mysql", "postgres"),
                         [](const auto& info) { return info.param == "mysql" ? "MariaDB" : "PostgreSQL"; });

// Two servers on one console database and one Redis locker: each fire time
// of a job is run by one of them. Every run takes the lock of its fire time
// first, so the runs match the locks taken, where without the locker each
// fire time would be run twice.
TEST(JobsE2EInstances, ALockerRunsEachFireTimeOnce) {
  testsupport::ScratchDatabase console(platform::sql::Dialect::kMysql, "brandel_jobs_instances");
  ASSERT_TRUE(e2e::Migrate(console));
  testsupport::OwnRedis redis;  // its keys are this test's alone
  ASSERT_TRUE(redis.Start());
  HttpRecorder rec;
  tick_row(console, 2, rec.Url("/tick"));
  auto servers = two_servers(console, "  locker:\n    redis:\n      addr: " + redis.addr() + "\n");
  ASSERT_FALSE(HasFailure());
  for (auto& server : servers)
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return server->Out().find(" [INFO] JobCore start success.") != std::string::npos; }, 15s, 20ms))
        << server->Out();

  // "*<count>": the fire times taken (each lock is held a minute).
  auto taken_count = [&] {
    const std::string keys = redis.Command("KEYS *:job:2:*");
    EXPECT_TRUE(keys.starts_with("*")) << keys;
    return keys.starts_with("*") ? std::stoul(keys.substr(1)) : 0ul;
  };
  ASSERT_TRUE(testsupport::WaitUntil([&] { return taken_count() >= 5; }, 40s, 100ms)) << "fire times taken";
  const std::size_t taken = taken_count();
  const std::size_t runs = rec.Requests().size();
  // A run may be between its lock and its request as the two are read.
  EXPECT_LE(runs, taken + 1);
  EXPECT_GE(runs + 1, taken);
  for (auto& server : servers) EXPECT_EQ(server->Interrupt().status, 0);
}

}  // namespace
