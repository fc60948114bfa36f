// The request context, the answer envelope and the binding of records.
#include "platform/http/context.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>

#include "platform/http/bind.h"
#include "platform/http/prewritten.h"
#include "platform/http/response.h"

namespace {

using platform::http::Context;
using platform::http::Request;
using platform::record::field;
namespace response = platform::http::response;
namespace bind = platform::http::bind;

Context Make(std::string method, std::string target, platform::http::Headers headers = {}, std::string body = {}) {
  return Context(Request{.method = std::move(method),
                         .target = std::move(target),
                         .headers = std::move(headers),
                         .body = std::move(body)});
}

TEST(ContextTest, ReadsQueryHeadersAndStore) {
  // The target packs the decoding rules together: %2F in the path becomes a slash, so /a%2Fb/c
  // reads as /a/b/c, a plus in the query becomes a space, a repeated key keeps its values in
  // order, and %zz has no hex digits to decode.
  Context c = Make("GET", "/a%2Fb/c?name=x+y&tag=1&tag=2&bad=%zz&empty=&esc=%E4%BD%A0",
                   {{"content-type", "Application/JSON; charset=utf-8"}, {"X-Thing", "v"}});
  EXPECT_EQ(c.Path(), "/a/b/c");
  EXPECT_EQ(c.Query("name"), "x y");
  EXPECT_EQ(c.QueryArray("tag"), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(c.Query("bad")) << "a pair with a bad escape is left out";
  EXPECT_EQ(c.Query("empty"), "");
  EXPECT_EQ(c.Query("esc"), "你");
  EXPECT_FALSE(c.Query("Name")) << "query keys are exact";
  EXPECT_EQ(c.GetHeader("x-thing"), "v");
  EXPECT_EQ(c.GetHeader("missing"), "");
  EXPECT_EQ(c.ContentType(), "application/json");
  c.SetRequestHeader("x-request-id", "abc");
  EXPECT_EQ(c.GetHeader("X-Request-Id"), "abc");

  c.Set("n", 5);
  // The store keeps the shared_ptr itself, so Get must name that exact type and the test
  // dereferences twice: once for the pointer into the store, once for the shared_ptr.
  c.Set("db", std::make_shared<int>(9));
  ASSERT_NE(c.Get<int>("n"), nullptr);
  EXPECT_EQ(*c.Get<int>("n"), 5);
  EXPECT_EQ(c.Get<std::string>("n"), nullptr) << "a wrong type reads as absent";
  EXPECT_EQ(**c.Get<std::shared_ptr<int>>("db"), 9);
  c.Set("n", 6);
  EXPECT_EQ(*c.Get<int>("n"), 6);

  // The request logger stays readable however many values come after it.
  c.Set(std::string(Context::kLoggerKey), platform::log::Logger().With("x-request-id", "r1"));
  // The address is taken before a hundred more values go in. A store that moved its entries as it
  // grew would leave this pointer, and any reference to the logger that a handler still holds,
  // dangling.
  const platform::log::Logger* logger = &c.Log();
  for (int i = 0; i < 100; ++i) c.Set("k" + std::to_string(i), i);
  EXPECT_EQ(&c.Log(), logger);
  EXPECT_EQ(c.Get<platform::log::Logger>(Context::kLoggerKey), logger);
}

TEST(ContextTest, LaterAnswerReplacesTheEarlierOne) {
  Context c = Make("GET", "/");
  EXPECT_FALSE(c.Written());
  c.String(201, "text/plain", "first");
  // Status, body and content type are replaced together; a text/plain left over from the first
  // answer would mislabel the JSON.
  c.Json(200, {{"k", 1}});
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_EQ(c.GetResponse().body, R"({"k":1})");
  EXPECT_EQ(c.ResponseHeader("content-type"), "application/json; charset=utf-8");
  c.SetHeader("X-A", "1");
  c.SetHeader("x-a", "2");
  EXPECT_EQ(c.ResponseHeader("X-A"), "2");
  c.SetHeader("X-A", "");
  EXPECT_EQ(c.ResponseHeader("X-A"), "");
}

TEST(ResponseTest, EnvelopeLeavesOutEmptyMembersAndStoresResultAndCode) {
  Context ok = Make("GET", "/", {{"X-Request-Id", "abc"}});
  // The comparison is on the whole string, so reordering the members breaks this test even though
  // the JSON would mean the same. No "status" member appears on success.
  response::OK(ok, boost::json::array{1, 2}, "查询成功");
  EXPECT_EQ(ok.StatusCode(), 200);
  EXPECT_EQ(ok.GetResponse().body, R"({"requestId":"abc","code":200,"msg":"查询成功","data":[1,2]})");
  EXPECT_TRUE(ok.IsAborted());
  EXPECT_EQ(*ok.Get<int>("status"), 200);
  EXPECT_EQ(boost::json::serialize(*ok.Get<boost::json::value>("result")), ok.GetResponse().body);

  // Data the caller wrote itself goes in byte for byte; the store holds it parsed.
  Context written = Make("GET", "/", {{"X-Request-Id", "abc"}});
  ASSERT_TRUE(response::OKWritten(written, R"({"n":"\u003ca\u0026b\u003e","m":[]})", "查询成功"));
  EXPECT_EQ(written.GetResponse().body,
            R"({"requestId":"abc","code":200,"msg":"查询成功","data":{"n":"\u003ca\u0026b\u003e","m":[]}})");
  EXPECT_TRUE(written.IsAborted());
  EXPECT_EQ(*written.Get<int>("status"), 200);
  EXPECT_EQ(written.Get<boost::json::value>("result")->at("data").at("n"), "<a&b>");
  Context unwritten = Make("GET", "/");
  EXPECT_FALSE(response::OKWritten(unwritten, "{not json", "查询成功"));
  EXPECT_FALSE(unwritten.GetResponse().written);

  Context err = Make("GET", "/", {{"X-Request-Id", "abc"}});
  // Unlike a success, an error spells out "status":"error" and "data":null, so empty data is not
  // left out here.
  response::Error(err, 500, "查询失败");
  EXPECT_EQ(err.GetResponse().body, R"({"requestId":"abc","code":500,"msg":"查询失败","status":"error","data":null})");
  EXPECT_EQ(*err.Get<int>("status"), 500);

  Context page = Make("GET", "/", {{"X-Request-Id", "abc"}});
  // After the list come the count, the page index and the page size: 12, 2 and 10. The empty
  // message is left out, but the empty list stays as [].
  response::PageOK(page, boost::json::array{}, 12, 2, 10, "");
  EXPECT_EQ(page.GetResponse().body,
            R"({"requestId":"abc","code":200,"data":{"count":12,"pageIndex":2,"pageSize":10,"list":[]}})");

  Context custom = Make("GET", "/", {{"X-Request-Id", "abc"}});
  // The caller's members come first and requestId is appended. The code 200 among them is not
  // copied to the store, so a reader of "status" there must cope with its absence.
  response::Custom(custom, {{"code", 200}, {"token", "t"}});
  EXPECT_EQ(custom.GetResponse().body, R"({"code":200,"token":"t","requestId":"abc"})");
  EXPECT_FALSE(custom.Has("status"));

  Context chain = Make("GET", "/");
  response::CodeMsg(chain, 500, "too many request; the quota used up!");
  EXPECT_EQ(chain.GetResponse().body, R"({"code":500,"msg":"too many request; the quota used up!"})");
  EXPECT_FALSE(chain.Has("result"));
}

// A page written element by element is PageOK's answer byte for byte,
// whatever the list holds; it stores the business code but no envelope.
TEST(ResponseTest, PageWrittenAsItComesIsPageOKsAnswer) {
  namespace json = boost::json;
  struct Case {
    std::string name;
    json::array list;
    std::string msg;
    int64_t count, page_index, page_size;
  } cases[] = {
      {"no element", {}, "查询成功", 0, 1, 10},
      {"no element, no msg", {}, "", 12, 2, 10},
      {"one element", {json::object{{"id", 1}}}, "查询成功", 1, 1, 10},
      {"mixed elements",
       {json::object{{"title", "t<1>&\"\n\u00e9"}, {"ratio", 0.25}, {"at", nullptr}},
        json::array{1, "x", json::object{}}, 30.0, "", -7, true},
       "查询成功",
       100004,
       1,
       100000},
      {"a page smaller than its count", {1, 2, 3}, "ok", 100, 3, 3},
  };
  for (const auto& c : cases) {
    // Both contexts carry the same request id. Without it each would get a generated one, and the
    // bodies could not be compared.
    Context ok = Make("GET", "/", {{"X-Request-Id", "abc"}});
    response::PageOK(ok, c.list, c.count, c.page_index, c.page_size, c.msg);
    Context written = Make("GET", "/", {{"X-Request-Id", "abc"}});
    // The message stands before the data in the envelope, so it is handed over with the page
    // numbers before the first element; Add then runs in list order.
    response::PageWriter page(written, c.count, c.page_index, c.page_size, c.msg);
    for (const auto& element : c.list) page.Add(element);
    std::move(page).Answer();
    EXPECT_EQ(written.GetResponse().body, ok.GetResponse().body) << c.name;
    EXPECT_EQ(written.StatusCode(), ok.StatusCode()) << c.name;
    EXPECT_EQ(written.ResponseHeader("Content-Type"), ok.ResponseHeader("Content-Type")) << c.name;
    EXPECT_TRUE(written.IsAborted()) << c.name;
    EXPECT_EQ(*written.Get<int>("status"), 200) << c.name;
    EXPECT_FALSE(written.Has("result")) << c.name;
  }
  Context unanswered = Make("GET", "/");
  {
    // The inner scope destroys the writer before the check below. A writer dropped halfway, say by
    // an early return, must not send a page that is cut short.
    response::PageWriter page(unanswered, 1, 1, 10, "查询成功");
    page.Add(1);
  }
  EXPECT_FALSE(unanswered.GetResponse().written);
}

TEST(ResponseTest, RequestWithoutIdGetsOneIdForAllItsAnswers) {
  Context c = Make("GET", "/");
  // The first call writes the new id into the request's own header, so later calls and later
  // header reads agree on it.
  std::string first = response::RequestId(c);
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(response::RequestId(c), first);
  EXPECT_EQ(c.GetHeader("X-Request-Id"), first);
}

struct Page {
  // The initial values are the defaults: binding leaves a member alone when its key is missing, so
  // a request without pageSize gets 10.
  int64_t PageIndex = 1;
  int64_t PageSize = 10;
  static constexpr auto kFields =
      std::tuple{field(&Page::PageIndex, "PageIndex", {.json = "pageIndex"}),
                 field(&Page::PageSize, "PageSize", {.json = "pageSize", .validate = "max=100"})};
};

struct UserReq {
  // Embedded means that the keys of Page sit beside the record's own: a body says "pageSize":20 at
  // the top level, not inside a "Pagination" object.
  Page Pagination;
  int64_t Id = 0;
  std::string Username;
  // The oneof rule passes when the status is missing, because the field is not required; a JSON
  // body without it binds, while "3" fails.
  std::string Status;
  std::vector<int64_t> Ids;
  static constexpr auto kFields = std::tuple{
      field(&UserReq::Pagination, "Pagination", {.flags = platform::record::kEmbedded}),
      field(&UserReq::Id, "Id", {.json = "id"}),
      field(&UserReq::Username, "Username", {.json = "username", .form = "userName", .validate = "required,min=2"}),
      field(&UserReq::Status, "Status", {.json = "status", .validate = "oneof=1 2"}),
      field(&UserReq::Ids, "Ids", {.json = "ids"}),
  };
};

TEST(BindTest, GetReadsQueryAndPathWithKeysInAnyCase) {
  Context c = Make("GET", "/u/7?USERNAME=bob&pageindex=3&ids=4&ids=5&status=2");
  // No router runs here, so the path parameters are given by hand; Id becomes 7 from this list.
  c.SetRoute("/u/:id", {{"id", "7"}}, nullptr);
  UserReq r;
  ASSERT_TRUE(bind::Bind(c, r)) << bind::Bind(c, r).error().text;
  EXPECT_EQ(r.Id, 7);
  EXPECT_EQ(r.Username, "bob");
  EXPECT_EQ(r.Pagination.PageIndex, 3);
  EXPECT_EQ(r.Pagination.PageSize, 10);
  EXPECT_EQ(r.Ids, (std::vector<int64_t>{4, 5}));
}

// Two query keys that differ only in case name different things.
struct RangeReq {
  std::vector<std::string> Range;
  static constexpr auto kFields = std::tuple{
      field(&RangeReq::Range, "Range", {.form = "timerange[]", .flags = platform::record::kExactForm}),
  };
};

TEST(BindTest, AnExactFormKeyIgnoresKeysThatDifferInCase) {
  const struct {
    std::string target;
    std::vector<std::string> range;
  } cases[] = {
      {"/r?timerange[]=a&timerange[]=b", {"a", "b"}},
      {"/r?timeRange[]=a&timeRange[]=b", {}},
      {"/r?timeRange[]=a&timerange[]=b", {"b"}},
  };
  for (const auto& t : cases) {
    Context c = Make("GET", t.target);
    RangeReq r;
    ASSERT_TRUE(bind::Bind(c, r)) << t.target;
    EXPECT_EQ(r.Range, t.range) << t.target;
  }
}

TEST(BindTest, JsonBodyForJsonContentType) {
  // With a JSON body the query is not consulted, so username=ignored has no effect. Keys of the
  // body match in any case: "UserName" fills the field declared as "username".
  Context c = Make("POST", "/u?username=ignored", {{"Content-Type", "application/json"}},
                   R"({"UserName":"alice","ids":[1,2],"pageSize":20})");
  UserReq r;
  ASSERT_TRUE(bind::Bind(c, r));
  EXPECT_EQ(r.Username, "alice");
  EXPECT_EQ(r.Ids, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(r.Pagination.PageSize, 20);
}

TEST(BindTest, FailuresAreValuesNamingFieldAndRule) {
  struct Case {
    std::string method, target, body, error;
  };
  // Each error is a part of the expected text. Problems of reading name the key, as "id: " does
  // for a string where a number belongs; broken rules name the field and the tag, as for "b", one
  // character under min=2. The last case shows that a GET reads its query even when it declares
  // JSON.
  const std::vector<Case> cases = {
      {"PUT", "/u", "", "EOF"},
      {"PUT", "/u", "{", "invalid JSON body"},
      {"PUT", "/u", R"({"username":"x1","id":"7"})", "id: "},
      {"PUT", "/u", R"({"status":"1"})", "failed on the 'required' tag"},
      {"PUT", "/u", R"({"username":"b"})",
       "Key: 'Username' Error:Field validation for 'Username' failed on the 'min' tag"},
      {"PUT", "/u", R"({"username":"bob","status":"3"})", "'oneof'"},
      {"PUT", "/u", R"({"username":"bob","pageSize":1000})", "'PageSize' failed on the 'max'"},
      {"GET", "/u?id=x&username=bob", "", "id: "},
  };
  for (const Case& t : cases) {
    Context c = Make(t.method, t.target, {{"Content-Type", "application/json"}}, t.body);
    UserReq r;
    auto got = bind::Bind(c, r);
    ASSERT_FALSE(got) << t.body;
    EXPECT_NE(got.error().text.find(t.error), std::string::npos) << got.error().text;
  }
}

// A body of `ids` ids, as {"ids":[1,2,...]}.
std::string ids_body(size_t ids) {
  std::string body = R"({"ids":[)";
  // Entries count up from 1, so the last one equals the number of entries, which the limit test
  // uses to see that nothing got lost; ids_body(3) is {"ids":[1,2,3]}.
  for (size_t i = 1; i <= ids; ++i) body += std::to_string(i) + (i < ids ? "," : "");
  return body + "]}";
}

TEST(BindTest, ABodyOfMoreValuesThanTheLimitIsRefusedUnparsed) {
  // The member "ids" is one value, each entry another; commas and brackets
  // inside texts count for nothing.
  const size_t most = bind::kMaxJsonValues - 1;
  // The escaped quote matters: a counter that took it for the end of the text would count the four
  // commas after it.
  const std::string text = R"({"username":"a,b,[c{,,,,,,,,,,\",,,,","ids":)";
  // With a limit of 65535, the array and 65534 entries just fit. The fourth case adds a username,
  // so it has one entry fewer; substr(7) cuts off {"ids": to join the halves. The nested brackets
  // are never closed, yet the error is about the count, so counting comes before parsing. The last
  // case adds an empty object, which is one value too many.
  const struct {
    std::string body;
    bool bound;
  } cases[] = {
      {ids_body(most), true},
      {ids_body(most + 1), false},
      {ids_body(700000), false},
      {text + ids_body(most - 1).substr(7), true},
      {"[" + std::string(bind::kMaxJsonValues, '[') + "]", false},
      {"{" + ids_body(most).substr(1, ids_body(most).size() - 2) + R"(,"x":{}})", false},
  };
  for (const auto& t : cases) {
    Context c = Make("DELETE", "/u", {{"Content-Type", "application/json"}}, t.body);
    UserReq r;
    // FromJson reads the body without applying the rules: a body of ids alone has no username,
    // which Bind would refuse as required.
    auto got = bind::FromJson(c, r);
    if (t.bound) {
      ASSERT_TRUE(got) << got.error().text;
      EXPECT_EQ(r.Ids.size(), most - (t.body.starts_with(text) ? 1 : 0));
      EXPECT_EQ(r.Ids.back(), static_cast<int64_t>(r.Ids.size()));
    } else {
      ASSERT_FALSE(got) << t.body.size();
      EXPECT_EQ(got.error().text, "JSON body holds more than 65535 values");
    }
  }
}

struct LeaderReq {
  std::string Leader;
  // Zero counts as missing: a body without status fails "required", and though 0 is also below
  // min=1 only the first broken rule is reported, while -1 gets as far as "min".
  int64_t Status = 0;
  static constexpr auto kFields = std::tuple{
      field(&LeaderReq::Leader, "Leader", {.json = "leader", .validate = "required", .message = "leader不能为空"}),
      field(&LeaderReq::Status, "Status", {.json = "status", .validate = "required,min=1"}),
  };
};

TEST(BindTest, AFieldsOwnMessageReplacesTheStandardText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"status":2})", "leader不能为空"},
      {R"({"leader":"x","status":-1})", "Key: 'Status' Error:Field validation for 'Status' failed on the 'min' tag"},
      {R"({"leader":"x"})", "Key: 'Status' Error:Field validation for 'Status' failed on the 'required' tag"},
  };
  for (const auto& [body, error] : cases) {
    Context c = Make("POST", "/d", {{"Content-Type", "application/json"}}, body);
    LeaderReq r;
    auto got = bind::Bind(c, r);
    ASSERT_FALSE(got) << body;
    EXPECT_EQ(got.error().text, error) << body;
  }
}

TEST(BindTest, FormBodyAndQueryTogether) {
  // The two sources are merged: username and ids come from the body, status from the query. The
  // plus decodes to a space, and a single ids value still makes a list of one.
  Context c =
      Make("POST", "/u?status=1", {{"Content-Type", "application/x-www-form-urlencoded"}}, "userName=bo+b&ids=9");
  UserReq r;
  ASSERT_TRUE(bind::Bind(c, r));
  EXPECT_EQ(r.Username, "bo b");
  EXPECT_EQ(r.Status, "1");
  EXPECT_EQ(r.Ids, (std::vector<int64_t>{9}));
}

}  // namespace
