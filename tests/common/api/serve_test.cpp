// What Serve answers for each binder, each kind of failure and each kind
// of reply, on a request without a console database handle.
#include "common/api/serve.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

namespace {

namespace api = common::api;
namespace svc = common::service;
using platform::http::Context;
using platform::http::Request;

// The smallest record a binder can fill: one string, read from the JSON key "name".
struct Named {
  std::string Name;
  static constexpr auto kFields = std::tuple{platform::record::field(&Named::Name, "Name", {.json = "name"})};
};

// Sets no "db" value on the context, so a binder that asks for the console database fails on it.
Context WithBody(std::string body) {
  return Context(Request{.method = "PUT", .target = "/api/v1/x", .body = std::move(body)});
}

// The HTTP status and the answer without its request id.
struct Answered {
  int status;
  boost::json::value body;
};
Answered answer_of(Context& c) {
  boost::json::value body = boost::json::parse(c.GetResponse().body);
  // The request id is dropped so that whole bodies can be compared with fixed JSON.
  if (body.is_object()) body.as_object().erase("requestId");
  return {c.GetResponse().status, std::move(body)};
}

TEST(Serve, TheBinderDecidesWhetherTheConsoleDatabaseIsTaken) {
  struct Case {
    std::string name;
    // The handler's signature varies with the binder, with or without a bound record, so each case
    // wraps its own call to Serve. ran reports whether the handler was entered, apart from what
    // Serve returns.
    std::function<bool(Context&, bool& ran)> serve;
    bool runs;
  } cases[] = {
      {"opened",
       [](Context& c, bool& ran) {
         return api::Serve(c, api::kOpenDb, api::FailureAnswer::ErrorText(), "ok", [&](api::Api&) -> api::Result<int> {
           ran = true;
           return 1;
         });
       },
       false},
      {"no request",
       [](Context& c, bool& ran) {
         return api::Serve(c, api::kNoRequest, api::FailureAnswer::ErrorText(), "ok",
                           [&](api::Api&) -> api::Result<int> {
                             ran = true;
                             return 1;
                           });
       },
       true},
      {"bound with the database",
       [](Context& c, bool& ran) {
         return api::Serve(c, api::Bind<Named>{api::kFromJson}, api::FailureAnswer::ErrorText(), "ok",
                           [&](api::Api&, Named&) -> api::Result<int> {
                             ran = true;
                             return 1;
                           });
       },
       false},
      {"bound without it",
       [](Context& c, bool& ran) {
         return api::Serve(c, api::Bind<Named>{.from = api::kFromJson, .opens_db = false},
                           api::FailureAnswer::ErrorText(), "ok", [&](api::Api&, Named& n) -> api::Result<int> {
                             // Checks the bound value and not just the call, which shows that the
                             // body is still read when the database is left out.
                             ran = n.Name == "a";
                             return 1;
                           });
       },
       true},
  };
  for (const auto& tc : cases) {
    Context c = WithBody(R"({"name":"a"})");
    bool ran = false;
    // Serve's result, the handler's run and the answer must agree. In the two cases that need the
    // database, the handler is never entered and the answer is "db connect not exist".
    EXPECT_EQ(tc.serve(c, ran), tc.runs) << tc.name;
    EXPECT_EQ(ran, tc.runs) << tc.name;
    const Answered a = answer_of(c);
    // Even the failing cases keep HTTP status 200; only the code in the body turns to 500.
    EXPECT_EQ(a.status, 200) << tc.name;
    EXPECT_EQ(a.body.at("code"), tc.runs ? 200 : 500) << tc.name;
    EXPECT_EQ(a.body.at("msg").as_string(), tc.runs ? "ok" : "db connect not exist") << tc.name;
  }
}

TEST(Serve, ARefusalIsAnsweredInTheFormTheFailureAnswerGives) {
  struct Case {
    std::string name;
    // RefusalsAs(403) changes the code inside the envelope and leaves the HTTP status at 200.
    // RefusalsAsBadRequest gives HTTP 400 and a bare error object, but for refusals only: the last
    // case, an error built without a kind, is a fault and keeps the envelope with code 500.
    api::FailureAnswer failed;
    svc::Error error;
    int status;        // HTTP
    std::string body;  // without the request id
  } cases[] = {
      {"refusal as a fault", api::FailureAnswer::Prefix("失败："), svc::Error("不可", svc::Error::Kind::kRefusal), 200,
       R"({"code":500,"msg":"失败：不可","status":"error","data":null})"},
      {"refusal in the envelope", api::FailureAnswer::Fixed("失败").RefusalsAs(403),
       svc::Error("不可", svc::Error::Kind::kRefusal), 200,
       R"({"code":403,"msg":"不可","status":"error","data":null})"},
      {"refusal alone", api::FailureAnswer::ErrorText().RefusalsAsBadRequest(),
       svc::Error("不可", svc::Error::Kind::kRefusal), 400, R"({"error":"不可"})"},
      {"fault beside bare refusals", api::FailureAnswer::ErrorText().RefusalsAsBadRequest(), svc::Error("坏了"), 200,
       R"({"code":500,"msg":"坏了","status":"error","data":null})"},
  };
  for (const auto& tc : cases) {
    Context c = WithBody("");
    // With kNoRequest neither binding nor the database can fail, so the answer depends on the
    // returned error alone.
    EXPECT_FALSE(api::Serve(c, api::kNoRequest, tc.failed, "ok", [&](api::Api&) -> api::Result<int> {
      return std::unexpected(tc.error);
    })) << tc.name;
    const Answered a = answer_of(c);
    EXPECT_EQ(a.status, tc.status) << tc.name;
    EXPECT_EQ(a.body, boost::json::parse(tc.body)) << tc.name;
  }
}

TEST(Serve, EachReplyKindIsAnsweredAsItSays) {
  struct Case {
    std::string name;
    api::Reply reply;
    std::string data;  // the answer's "data"
    std::string msg;
    bool as_written = false;  // and the data's text itself
  } cases[] = {
      {"data", api::Reply{boost::json::array{1, 2}, "好"}, "[1,2]", "好"},
      {"page", api::Reply::Page(boost::json::array{3}, 9, 2, 1), R"({"list":[3],"count":9,"pageIndex":2,"pageSize":1})",
       "查询成功"},
      {"written", api::Reply::Written(R"({"b":1.50,"a":"\u00e9"})", "查询成功"), R"({"b":1.50,"a":"\u00e9"})",
       "查询成功", true},
  };
  for (const auto& tc : cases) {
    Context c = WithBody("");
    // The message given to Serve is empty, so the expected one can only come from the reply.
    EXPECT_TRUE(api::Serve(c, api::kNoRequest, api::FailureAnswer::ErrorText(), "",
                           [&](api::Api&) -> api::Result<api::Reply> { return tc.reply; }))
        << tc.name;
    const Answered a = answer_of(c);
    EXPECT_EQ(a.body.at("code"), 200) << tc.name;
    // Compared as parsed JSON, so spacing and key order do not matter here.
    EXPECT_EQ(a.body.at("data"), boost::json::parse(tc.data)) << tc.name;
    EXPECT_EQ(a.body.at("msg").as_string(), tc.msg) << tc.name;
    if (tc.as_written) {
      EXPECT_NE(c.GetResponse().body.find("\"data\":" + tc.data), std::string::npos) << c.GetResponse().body;
    }
  }
}

TEST(Serve, WrittenTextThatIsNotJsonIsAFault) {
  Context c = WithBody("");
  // The handler itself succeeds, yet "{" is not complete JSON. Serve must then return false and
  // answer with the failure text, not with the reply's own message "m".
  EXPECT_FALSE(api::Serve(c, api::kNoRequest, api::FailureAnswer::Fixed("写不出"), "",
                          [&](api::Api&) -> api::Result<api::Reply> { return api::Reply::Written("{", "m"); }));
  EXPECT_EQ(answer_of(c).body.at("code"), 500);
  EXPECT_EQ(answer_of(c).body.at("msg").as_string(), "写不出");
}

}  // namespace
