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
      // Names as the binder reads them: escapes decoded before the compare.
      {R"({"pass\u0077ord":"EscSecret#43","n":"pass\u0077ord"})", R"({"pass\u0077ord":"******","n":"pass\u0077ord"})"},
      {R"({"\u006F\u006CdPass\u0057ORD":"x","u":{"new\u0050assword":[1]}})",
       R"({"\u006F\u006CdPass\u0057ORD":"******","u":{"new\u0050assword":"******"}})"},
      {R"({"pass\"word":"kept","password\u0000":"kept"})", R"({"pass\"word":"kept","password\u0000":"kept"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::MaskBody(c.body), c.masked) << c.body;
}

// A body that no parser reads as JSON still has every password member
// hidden: members are found by their tokens.
TEST(OperateLogText, BodiesThatAreNoJsonAreMaskedMemberByMember) {
  struct Case {
    const char *body, *masked;
  } cases[] = {
      // Cut short: no closing brace, an unclosed value, a name with no value yet.
      {R"({"userId":4,"password":"SECRET-BAD-ggg")", R"({"userId":4,"password":"******")"},
      {R"({"userId":4,"password":"SECRET-BAD-ggg)", R"({"userId":4,"password":"******")"},
      {R"({"user":{"newPassword":{"a":["SECRET-1")", R"({"user":{"newPassword":"******")"},
      {R"({"password":)", R"({"password":)"},
      {R"({"password)", R"({"password)"},
      // Broken elsewhere: trailing text, a second document, a missing comma.
      {R"({"a":1} {"password":"x"})", R"({"a":1} {"password":"******"})"},
      {R"({"oldPassword":"o" "newPassword":"n",})", R"({"oldPassword":"******" "newPassword":"******",})"},
      {R"({"password": SECRET-2 , "x":1)", R"({"password": "******" , "x":1)"},
      // Names written with escapes, in a body cut short.
      {R"({"\u0070assword":"SECRET-3")", R"({"\u0070assword":"******")"},
      {R"({"PASS\u0057ORD":"SECRET-4","n":"pass\u0077ord)", R"({"PASS\u0057ORD":"******","n":"pass\u0077ord)"},
      {R"({"pass\"word":"kept","password\u0000":"kept")", R"({"pass\"word":"kept","password\u0000":"kept")"},
      // A value that holds the name is no member.
      {R"(["password", "password" , 1)", R"(["password", "password" , 1)"},
      // A bare word never takes a quote: what is glued to it is more of the
      // value, a member's name excepted, and the strings after it read as sent.
      {R"({"password":Glued"#12 x", "n":"y"})", R"({"password":"******", "n":"y"})"},
      {R"({"password":0{"oldPassword" :Glued#10})", R"({"password":"******")"},
      {R"({"password":0"newPassword" : "Glued#11"})", R"({"password":"******""newPassword" : "******"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::MaskBody(c.body), c.masked) << c.body;

  // Deeper than any parser's limit, closed or not, before and after the nesting.
  for (const std::string& close : {std::string(5000, ']') + "}", std::string()}) {
    const auto deep = [&](const char* first, const char* second) {
      return R"({"password":")" + std::string(first) + R"(","d":)" + std::string(5000, '[') + R"({"newPassword":")" +
             second + R"("})" + close;
    };
    EXPECT_EQ(mw::MaskBody(deep("Deep#5", "Deep#6")), deep("******", "******")) << close.size();
  }
}

// A body sent as a form is read by the binder as pairs whatever its shape.
TEST(OperateLogText, FormBodiesAreMaskedAsTheBinderReadsThem) {
  struct Case {
    const char *body, *masked;
  } cases[] = {
      {"user=a b&password=SECRET 7", "user=a b&password=******"},
      {R"(password="SECRET-8"&x={)", "password=******&x={"},
      {R"(note={"password":"SECRET-9"}&a=1)", R"(note={"password":"******"}&a=1)"},
      // Pairs and members are each read in the body as sent: neither
      // reading's mask turns the other's inside out.
      {R"({"note":"a&password=b", "password":"c&Both#13"})", R"({"note":"a&password=******})"},
      {R"("password":&password=ab,Both#14)", R"("password":"******")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mw::MaskBody(c.body, "application/x-www-form-urlencoded"), c.masked) << c.body;
    EXPECT_EQ(mw::RecordedBody(c.body, "application/x-www-form-urlencoded"), c.masked) << c.body;
  }
}

// A body over the recorded size is masked before it is cut: the cut text
// is no JSON any more, and more values than the binder takes are still JSON.
TEST(OperateLogText, LargeBodiesAreMaskedBeforeTheyAreCut) {
  const std::string pad(70 * 1024, 'a');
  const auto front = mw::RecordedBody(R"({"password":"Front#1","pad":")" + pad + R"("})", "application/json");
  EXPECT_EQ(front.size(), 64u * 1024);
  EXPECT_TRUE(front.starts_with(R"({"password":"******","pad":"aaa)")) << front.substr(0, 40);

  std::string many = R"({"ids":[)";
  for (int i = 0; i < 70000; ++i) many += "1,";
  many += R"(1],"newPassword":"Late#2"})";
  const std::string masked = mw::MaskBody(many);
  EXPECT_EQ(masked.find("Late#2"), std::string::npos);
  EXPECT_TRUE(masked.ends_with(R"(1],"newPassword":"******"})"));
  // Deeper than the binder reads is JSON all the same.
  const std::string deep = R"({"password":"Deep#4","d":)" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_EQ(mw::MaskBody(deep).find("Deep#4"), std::string::npos);

  // A value the cut would split is masked whole: no byte of it is kept.
  const std::string lead(64 * 1024 - 20, ' ');
  const auto split = mw::RecordedBody("{" + lead + R"("password":"Split#3-)" + pad + R"("})", "application/json");
  EXPECT_EQ(split.find("Split"), std::string::npos);
}

TEST(OperateLogText, TokenInTheQueryIsMasked) {
  EXPECT_EQ(mw::MaskUri("/api/v1/x?token=abc"), "/api/v1/x?token=******");
  EXPECT_EQ(mw::MaskUri("/a?x=1&token=abc&y=2"), "/a?x=1&token=******&y=2");
  EXPECT_EQ(mw::MaskUri("/a?tokens=1"), "/a?tokens=1");
  EXPECT_EQ(mw::MaskUri("/a/token=x"), "/a/token=x");
}

TEST(OperateLogText, PasswordsInTheQueryAreMasked) {
  struct Case {
    const char *uri, *masked;
  } cases[] = {
      {"/api/v1/user/pwd/set?newPassword=Q1&oldPassword=Q0",
       "/api/v1/user/pwd/set?newPassword=******&oldPassword=******"},
      {"/a?PASSWORD=x&n=password", "/a?PASSWORD=******&n=password"},
      {"/a?new%50assword=x&pass+word=y", "/a?new%50assword=******&pass+word=y"},
      {"/a?token=t&password=p", "/a?token=******&password=******"},
      {"/a?password", "/a?password"},
      {"/a?", "/a?"},
  };
  for (const auto& c : cases) EXPECT_EQ(mw::MaskUri(c.uri), c.masked) << c.uri;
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
