#include "platform/httpclient/httpclient.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "http_recorder.h"

namespace {

using namespace std::chrono_literals;
using platform::httpclient::Get;
using platform::httpclient::Options;
using testsupport::HttpRecorder;

TEST(HttpClientGet, SendsTheGivenHeadersAndTakesAnyStatus) {
  for (int status : {200, 404, 500}) {
    HttpRecorder rec({.status = status});
    Options o;
    o.headers = {"Accept: */*", "Content-Type: application/json"};
    auto a = Get(rec.Url("/hook?x=1"), o);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->status, status);
    ASSERT_EQ(rec.Count(), 1u);
    const auto r = rec.Requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/hook?x=1");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.HeaderCount("Accept"), 1u);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
  }
}

TEST(HttpClientGet, RefusedConnectionIsAnError) {
  auto a = Get("http://127.0.0.1:" + std::to_string(HttpRecorder::ClosedPort()) + "/");
  ASSERT_FALSE(a);
  EXPECT_FALSE(a.error().empty());
}

TEST(HttpClientGet, OnlyHttpAndHttps) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
    auto a = Get(url);
    EXPECT_FALSE(a) << url;
  }
  // Nor through a redirect, which is followed otherwise.
  HttpRecorder target({.status = 204});
  HttpRecorder to_file({.status = 302, .location = "file:///etc/passwd"});
  EXPECT_FALSE(Get(to_file.Url("/")));
  HttpRecorder to_http({.status = 302, .location = target.Url("/moved")});
  auto a = Get(to_http.Url("/"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->status, 204);
  ASSERT_EQ(target.Count(), 1u);
  EXPECT_EQ(target.Requests()[0].target, "/moved");
}

TEST(HttpClientGet, SlowAnswerRunsIntoTheTimeLimit) {
  HttpRecorder rec({.status = 200, .delay = 3s});
  Options o;
  o.total_timeout = 300ms;
  const auto t0 = std::chrono::steady_clock::now();
  auto a = Get(rec.Url("/slow"), o);
  EXPECT_FALSE(a);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

TEST(HttpClientGet, StopEndsARequestInFlight) {
  HttpRecorder rec({.status = 200, .delay = 5s});
  std::stop_source stop;
  Options o;
  o.stop = stop.get_token();
  auto pending = std::async(std::launch::async, [&] { return Get(rec.Url("/slow"), o); });
  ASSERT_TRUE(rec.WaitForCount(1));
  const auto t0 = std::chrono::steady_clock::now();
  stop.request_stop();
  auto a = pending.get();
  EXPECT_FALSE(a);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

}  // namespace
