// The captcha handler: the free answer object with the answer kept in the
// captcha store, and no captcha at all when the answer cannot be kept.
#include "app/admin/apis/system.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "common/storage/captcha_store.h"
#include "platform/cache/cache.h"
#include "platform/json/json.h"

namespace {

// A cache that is down: every call fails.
class DownCache final : public platform::cache::Cache {
 public:
  using Text = platform::Result<std::optional<std::string>>;
  using Done = platform::Result<void>;
  // The name is no store access, so it is the one call here that returns a plain value.
  std::string String() const override { return "redis"; }
  Text Get(const std::string&) override { return std::unexpected("connection refused"); }
  Done Set(const std::string&, const std::string&, int64_t) override { return std::unexpected("connection refused"); }
  Done Del(const std::string&) override { return std::unexpected("connection refused"); }
  Text Take(const std::string&) override { return std::unexpected("connection refused"); }
  Text HashGet(const std::string&, const std::string&) override { return std::unexpected("connection refused"); }
  Done HashSet(const std::string&, const std::string&, const std::string&) override {
    return std::unexpected("connection refused");
  }
  Done HashDel(const std::string&, const std::string&) override { return std::unexpected("connection refused"); }
  platform::Result<int64_t> Increase(const std::string&) override { return std::unexpected("connection refused"); }
  platform::Result<int64_t> Decrease(const std::string&) override { return std::unexpected("connection refused"); }
  Done Expire(const std::string&, int64_t) override { return std::unexpected("connection refused"); }
};

// The registry whose cache the captcha answers go to.
common::global::Runtime& runtime() {
  // Allocated once and not deleted, so no destructor runs at exit. Both tests share it, which is
  // why each sets its own cache adapter before calling the handler.
  static common::global::Runtime& shared = *new common::global::Runtime;
  return shared;
}

// Runs the handler on a fresh context and returns the parsed body. The HTTP status is 200 and the
// context is aborted on success and on failure alike; a failure shows only in the body's "code",
// which the tests check themselves.
boost::json::object call() {
  platform::http::Request r;
  r.method = "GET";
  r.target = "/api/v1/captcha";
  r.headers.emplace_back("X-Request-Id", "req-1");
  platform::http::Context c(std::move(r));
  app::admin::apis::System{common::storage::CaptchaStore(runtime())}.GenerateCaptchaHandler(c);
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_TRUE(c.IsAborted());
  return boost::json::parse(c.GetResponse().body).as_object();
}

}  // namespace

TEST(CaptchaHandler, AnswersTheFreeObjectAndKeepsTheAnswer) {
  auto cache = std::make_shared<platform::cache::MemoryCache>();
  runtime().SetCacheAdapter(cache);
  const auto a = call();
  std::vector<std::string> keys;
  // A boost::json object iterates in the order its members were parsed, so this pins the order of
  // the keys as well as their names.
  for (const auto& kv : a) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "data", "id", "msg", "requestId"}));
  EXPECT_EQ(a.at("code").as_int64(), 200);
  EXPECT_EQ(a.at("msg").as_string(), "success");
  EXPECT_EQ(a.at("requestId").as_string(), "req-1");
  EXPECT_TRUE(a.at("data").as_string().starts_with("data:image/png;base64,iVBORw0KGgo"));

  const std::string id(a.at("id").as_string());
  // Read with false, the answer stays in the store for the Verify below. Verify with true takes it
  // out, so the same id and answer fail the second time.
  const std::string answer = common::storage::CaptchaStore(runtime()).Get(id, false);
  EXPECT_EQ(answer.size(), 4u);
  EXPECT_TRUE(common::storage::CaptchaStore(runtime()).Verify(id, answer, true));
  EXPECT_FALSE(common::storage::CaptchaStore(runtime()).Verify(id, answer, true));  // taken once

  // A second captcha gets an id of its own, so it cannot overwrite the answer kept for the first.
  EXPECT_NE(call().at("id").as_string(), a.at("id").as_string());
}

// Covers a cache that refuses and a registry with no cache. Both answer code 500 in the body, and
// the first also pins that "data" is null and no "id" is present.
TEST(CaptchaHandler, AnAnswerThatCannotBeKeptHandsOutNoCaptcha) {
  runtime().SetCacheAdapter(std::make_shared<DownCache>());
  const auto a = call();
  EXPECT_EQ(platform::json::serialize(a),
            R"({"requestId":"req-1","code":500,"msg":"验证码获取失败","status":"error","data":null})");
  // Clears the shared registry, so the failing cache does not outlive this test either.
  runtime().SetCacheAdapter(nullptr);
  EXPECT_EQ(call().at("code").as_int64(), 500);  // no cache set up at all
}
