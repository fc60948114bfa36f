// The start and remove handlers and their service, against the server
// named by kJobsTestDriver, with jobs that call a loopback recorder.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <future>
#include <memory>
#include <thread>

#include "app/jobs/apis/sys_job.h"
#include "app/jobs/service/sys_job.h"
#include "http_recorder.h"
#include "job_fixture.h"
#include "platform/http/context.h"
#include "wait.h"

namespace {

using namespace jobstest;
namespace http = platform::http;
namespace models = app::jobs::models;
using app::jobs::apis::SysJob;
using testsupport::HttpRecorder;

// The tests hold three things against each other: the EntryId in the job's row, the entries of the
// running scheduler, and the GETs that reached the recorder. A start or remove is right only when
// all three agree.
class JobHandlers : public JobFixture {
 protected:
  void SetUp() override {
    JobFixture::SetUp();
    cron_->Start();
  }

  // Runs a handler on GET `route` with path id `id`; the answer's JSON.
  boost::json::object Call(void (*handler)(http::Context&), const std::string& id, bool with_db = true,
                           std::string host = {}) {
    http::Request r;
    r.method = "GET";
    r.target = "/api/v1/job/x/" + id;
    // The host selects the scheduler. An empty argument means the fixture's own host, and the test
    // for an unknown host passes another.
    r.headers.emplace_back("Host", host.empty() ? host_ : host);
    http::Context c(std::move(r));
    c.SetRoute("/api/v1/job/x/:id", {{"id", id}}, nullptr);
    if (with_db) c.Set("db", db_);
    // Has to run before the handler, which finds its scheduler through the state this puts into
    // the context.
    app::jobs::apis::WithJobState(jobs_).fn(c);  // as the job routes' group does
    handler(c);
    EXPECT_TRUE(c.Written());
    EXPECT_EQ(c.StatusCode(), 200);
    // The two checks above do not stop the function, and parsing the empty body of an unwritten
    // answer would throw.
    if (!c.Written()) return {};
    return boost::json::parse(c.GetResponse().body).as_object();
  }
  boost::json::object Start(int64_t job_id) { return Call(SysJob::StartJobForService, std::to_string(job_id)); }
  boost::json::object Remove(int64_t job_id) { return Call(SysJob::RemoveJobForService, std::to_string(job_id)); }

  // A success leaves the msg key out altogether instead of sending it empty.
  static void ExpectSuccessWithoutMessage(const boost::json::object& answer) {
    EXPECT_EQ(answer.at("code"), 200) << boost::json::serialize(answer);
    EXPECT_FALSE(answer.contains("msg")) << boost::json::serialize(answer);
    EXPECT_TRUE(answer.at("data").is_null());
  }
  static void ExpectFailure(const boost::json::object& answer, int code, std::string_view msg) {
    EXPECT_EQ(answer.at("code"), code) << boost::json::serialize(answer);
    // Guards the at("msg") below, which would throw on an answer without the key.
    ASSERT_TRUE(answer.contains("msg")) << boost::json::serialize(answer);
    EXPECT_EQ(std::string_view(answer.at("msg").as_string()), msg) << boost::json::serialize(answer);
  }

  HttpRecorder rec_;
};

TEST_F(JobHandlers, StartStoresTheEntryAndASecondStartReplacesIt) {
  const int64_t id =
      Insert(Row("hook", models::kJobTypeHttp, models::kJobStatusEnabled, "* * * * * *", rec_.Url("/hook")));
  ExpectSuccessWithoutMessage(Start(id));
  const int64_t first = Read(id).EntryId;
  ASSERT_GT(first, 0);
  ASSERT_TRUE(cron_->Entry(first));
  // The expression has six fields, the first for seconds, so the entry is due once in each second
  // stepped.
  Step(1s);
  ASSERT_TRUE(rec_.WaitForRequests(1, 10s));

  ExpectSuccessWithoutMessage(Start(id));
  // The second start has to write its new entry id to the row; otherwise a later remove would look
  // for an entry that is gone.
  const int64_t second = Read(id).EntryId;
  EXPECT_NE(second, first);
  EXPECT_FALSE(cron_->Entry(first)) << "the old entry would run on with no row to remove it through";
  EXPECT_EQ(cron_->Entries().size(), 1u);
  // Were the first entry still scheduled, this one step would bring two more GETs, three in all,
  // which the count after the pause would catch.
  Step(1s);
  ASSERT_TRUE(rec_.WaitForRequests(2, 10s));
  std::this_thread::sleep_for(200ms);  // time for a third GET that must not come
  EXPECT_EQ(rec_.Requests().size(), 2u) << "one GET per period";
}

TEST_F(JobHandlers, StartsAtOnceLeaveOneEntry) {
  const int64_t id =
      Insert(Row("hook", models::kJobTypeHttp, models::kJobStatusEnabled, "* * * * * *", rec_.Url("/hook")));
  std::vector<std::thread> callers;
  // Eight starts of the same row at once. Each must remove the entry of the one before it; two
  // that read the same old id would leave two entries behind.
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { ExpectSuccessWithoutMessage(Start(id)); });
  for (auto& t : callers) t.join();
  const auto entries = cron_->Entries();
  ASSERT_EQ(entries.size(), 1u);
  // The row must name the entry that survived, not one that another start has already replaced.
  EXPECT_EQ(entries[0].id, Read(id).EntryId);
}

TEST_F(JobHandlers, ExecJobOfAnyOtherKindStarts) {
  // Types 0 and 3 take the same path as the exec type, so all three jobs are scheduled and run.
  for (int64_t type : {int64_t{models::kJobTypeExec}, int64_t{0}, int64_t{3}}) {
    const int64_t id = Insert(Row("exec", type, models::kJobStatusEnabled, "* * * * * *", "ExamplesOne"));
    ExpectSuccessWithoutMessage(Start(id));
    EXPECT_TRUE(cron_->Entry(Read(id).EntryId)) << type;
  }
  StdoutCapture out;
  Step(1s);
  // The pattern asks for the line three times with anything in between, once for each of the three
  // entries.
  EXPECT_TRUE(out.WaitFor("(arg is nil\n(.|\n)*){3}")) << out.Text();
}

TEST_F(JobHandlers, StartRefusals) {
  const int64_t stopped =
      Insert(Row("stopped", models::kJobTypeHttp, models::kJobStatusStopped, "* * * * * *", rec_.Url("/")));
  ExpectFailure(Start(stopped), 500, app::jobs::service::kJobStopped);
  EXPECT_EQ(Read(stopped).EntryId, 0);

  // A refused expression leaves the row and its running entry as they were.
  const int64_t bad = Insert(Row("bad", models::kJobTypeHttp, models::kJobStatusEnabled, "* * * * * *", rec_.Url("/")));
  ExpectSuccessWithoutMessage(Start(bad));
  const int64_t running = Read(bad).EntryId;
  // Seconds run from 0 to 59, so 60 is refused when the expression is read. That has to happen
  // before the old entry is removed, or the job would stop running because of a failed start.
  Exec("UPDATE sys_job SET cron_expression = '60 * * * * *' WHERE job_id = " + std::to_string(bad));
  auto refused = Start(bad);
  EXPECT_EQ(refused.at("code"), 500);
  EXPECT_NE(std::string(refused.at("msg").as_string()).find("above maximum (59)"), std::string::npos);
  EXPECT_EQ(Read(bad).EntryId, running);
  EXPECT_TRUE(cron_->Entry(running));

  ExpectFailure(Start(987654), 500, "record not found");
  const int64_t deleted =
      Insert(Row("deleted", models::kJobTypeHttp, models::kJobStatusEnabled, "* * * * * *", rec_.Url("/")));
  // Any date marks the row as deleted; created_at is simply one at hand. A deleted job answers
  // just like one that never existed.
  Exec("UPDATE sys_job SET deleted_at = created_at WHERE job_id = " + std::to_string(deleted));
  ExpectFailure(Start(deleted), 500, "record not found");
  // The one entry left is that of the job whose second start was refused; none of the other
  // refusals scheduled anything.
  EXPECT_EQ(cron_->Entries().size(), 1u);
}

TEST_F(JobHandlers, PathIdThatIsNoNumber) {
  // "1x" shows that a leading number is not enough: the whole text has to be one.
  for (auto handler : {SysJob::StartJobForService, SysJob::RemoveJobForService})
    for (const char* id : {"abc", "1x", ""}) ExpectFailure(Call(handler, id), 422, "参数验证失败");
}

TEST_F(JobHandlers, NoSchedulerForTheHostTouchesNothing) {
  // The last argument is an entry id that no scheduler holds. A start would overwrite it and a
  // remove would clear it to 0, so reading 5 afterwards shows that neither wrote to the row.
  const int64_t id =
      Insert(Row("hook", models::kJobTypeHttp, models::kJobStatusEnabled, "* * * * * *", rec_.Url("/"), 5));
  for (auto handler : {SysJob::StartJobForService, SysJob::RemoveJobForService})
    ExpectFailure(Call(handler, std::to_string(id), true, "elsewhere.example:1"), 500, app::jobs::apis::kNoScheduler);
  EXPECT_EQ(Read(id).EntryId, 5);
  EXPECT_TRUE(cron_->Entries().empty());
}

TEST_F(JobHandlers, NoDatabaseIsAnswered) {
  // No job 1 exists here, yet the answer is about the database and not "record not found".
  for (auto handler : {SysJob::StartJobForService, SysJob::RemoveJobForService})
    ExpectFailure(Call(handler, "1", false), 500, "db connect not exist");
}

TEST_F(JobHandlers, RemoveTakesTheEntryOutAndClearsTheRow) {
  const int64_t id =
      Insert(Row("hook", models::kJobTypeHttp, models::kJobStatusEnabled, "* * * * * *", rec_.Url("/hook")));
  ExpectSuccessWithoutMessage(Start(id));
  const int64_t entry = Read(id).EntryId;
  ExpectSuccessWithoutMessage(Remove(id));
  EXPECT_FALSE(cron_->Entry(entry));
  // 0 in the row stands for a job that is not scheduled, which is why the second remove below
  // finds nothing to do.
  EXPECT_EQ(Read(id).EntryId, 0);
  Step(1s);
  std::this_thread::sleep_for(200ms);  // time for a GET of the removed entry that must not come
  EXPECT_EQ(rec_.Requests().size(), 0u);

  // A job that is not scheduled: nothing to remove, still a success.
  ExpectSuccessWithoutMessage(Remove(id));
  ExpectFailure(Remove(987654), 500, "record not found");
}

TEST_F(JobHandlers, RemoveHeldPastTheWaitAnswersTheTimeout) {
  const int64_t id =
      Insert(Row("hook", models::kJobTypeHttp, models::kJobStatusEnabled, "* * * * * *", rec_.Url("/hook")));
  ExpectSuccessWithoutMessage(Start(id));
  const int64_t entry = Read(id).EntryId;

  const platform::log::Logger log;
  // Built without the handler, because the test has to replace the service's `remove` step by its
  // own.
  app::jobs::service::SysJob s(*db_, log);
  s.Cron = cron_;
  // A removal held until the answer is in, then completed on its own; held
  // at most a minute, so that a service that waits for it fails slowly
  // instead of hanging.
  auto answered = std::make_shared<std::promise<void>>();
  // Returns a future at once and leaves the work to a detached thread. That thread may outlive
  // this call and the service, so it holds the scheduler and the promise by shared pointers.
  s.remove = [answered_at = answered->get_future().share()](std::shared_ptr<Scheduler> cron, int64_t entry_id) {
    auto done = std::make_shared<std::promise<bool>>();
    auto answer = done->get_future();
    std::thread([cron, entry_id, done, answered_at] {
      answered_at.wait_for(60s);
      cron->Remove(entry_id);
      done->set_value(true);
    }).detach();
    return answer;
  };
  common::dto::GeneralDelDto req;
  req.Id = id;
  const auto t0 = std::chrono::steady_clock::now();
  // The timeout is still a success: the call returns true and only Msg tells of it. Should the
  // ASSERT end the test here, destroying the promise wakes the waiting thread too.
  ASSERT_TRUE(s.RemoveJob(req));
  const auto waited = std::chrono::steady_clock::now() - t0;
  // Released only after the time is taken, so the removal cannot finish during the wait that is
  // measured.
  answered->set_value();
  EXPECT_GE(waited, app::jobs::service::kRemoveWait) << "answered before the wait was over";
  // The removal is held for 60s, so a service that waited for it would overrun this bound for any
  // kRemoveWait under 30s.
  EXPECT_LT(waited, app::jobs::service::kRemoveWait + 30s) << "waited for the removal";
  EXPECT_EQ(s.Msg, app::jobs::service::kRemoveTimedOut);
  // A timed-out removal leaves the entry id in the row, so the job can still be removed by it
  // later.
  EXPECT_EQ(Read(id).EntryId, entry);
  // Also keeps the test from ending while the detached thread still has its removal to do.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !cron_->Entry(entry); }, 10s)) << "the late removal never ended";
}

}  // namespace
