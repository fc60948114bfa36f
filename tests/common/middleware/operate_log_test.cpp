#include "common/middleware/operate_log.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace mw = common::middleware;

TEST(OperateLogText, PasswordValuesAreMaskedInPlace) {
  struct Case {
    const char *body, *masked;
  } cases[] = {
      {R"({"oldPassword":"a","newPassword":"b","x":1.0})",
       R"({"oldPassword":"******","newPassword":"******","x":1.0})"},
      {R"({ "user" : {"PASSWORD": {"deep":[1,2]} , "n": 1e3 }, "list":[{"password":"x\"y"}] })",
       R"({ "user" : {"PASSWORD": "******" , "n": 1e3 }, "list":[{"password":"******"}] })"},
      {R"({"password":null,"note":"password"})", R"({"password":"******","note":"password"})"},
      {"user=a&Password=b", "user=a&Password=******"},
      {"pass%77ord=x&a=1", "pass%77ord=******&a=1"},
      {"plain text password=1 here", "plain text password=1 here"},
      {"", ""},
      {R"({"broken":)", R"({"broken":)"},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::MaskBody(c.body), c.masked) << c.body;
}

TEST(OperateLogText, TokenInTheQueryIsMasked) {
  EXPECT_EQ(mw::MaskTokenInUri("/api/v1/x?token=abc"), "/api/v1/x?token=******");
  EXPECT_EQ(mw::MaskTokenInUri("/a?x=1&token=abc&y=2"), "/a?x=1&token=******&y=2");
  EXPECT_EQ(mw::MaskTokenInUri("/a?tokens=1"), "/a?tokens=1");
  EXPECT_EQ(mw::MaskTokenInUri("/a/token=x"), "/a/token=x");
}

TEST(OperateLogText, DurationsReadAsTheLogWritesThem) {
  struct Case {
    std::chrono::nanoseconds d;
    const char* text;
  } cases[] = {{0ns, "0s"},    {350us, "350µs"}, {1500us, "1.5ms"}, {999ns, "999ns"},   {2min + 3250ms, "2m3.25s"},
               {1h, "1h0m0s"}, {1s, "1s"},       {61s, "1m1s"},     {12500ns, "12.5µs"}};
  for (const auto& c : cases) EXPECT_EQ(mw::DurationText(c.d), c.text) << c.d.count();
}

TEST(OperateLogText, RecordedBodiesAreBounded) {
  const std::string big(70 * 1024, 'a');
  EXPECT_EQ(mw::RecordedBody(big, "application/json").size(), 64u * 1024);
  // A cut never splits a character: "é" is two bytes.
  std::string accents;
  while (accents.size() < 64 * 1024 + 10) accents += "é";
  const auto cut = mw::RecordedBody("x" + accents, "text/plain");
  EXPECT_EQ(cut.size(), 64u * 1024 - 1);
  EXPECT_EQ(mw::RecordedBody(std::string(5, '\xff'), "application/octet-stream"), "<binary body, 5 bytes>");
  EXPECT_EQ(mw::RecordedBody("--b\r\n", "multipart/form-data"), "<multipart/form-data body, 5 bytes>");
  EXPECT_EQ(mw::CutToChars("日本語テキスト", 3), "日本語");
  EXPECT_EQ(mw::CutToChars("abc", 10), "abc");
}

}  // namespace
