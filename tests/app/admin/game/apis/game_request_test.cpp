// Bare JSON arrays of integers as request bodies, and the 400 refusal.
#include "app/admin/game/apis/game_request.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "app/admin/game/apis/game_figures.h"
#include "util/date.h"

namespace {

using app::admin::game::apis::BindIntArray;
using platform::http::Context;
using platform::http::Request;

// Feeds raw bodies to BindIntArray, which yields either the integers or an error with a text, and
// checks which bodies bind at which integer width. WithBody makes the context for these cases; its
// method and path are fixed because no routing is involved. The remaining tests cover the 400
// answer and the reading of day texts into 32-bit numbers.
Context WithBody(std::string body) {
  return Context(Request{.method = "PUT", .target = "/api/v1/game-server/x", .body = std::move(body)});
}

// A bare null binds as an empty list, but a null inside the array does not. Numbers written with a
// fraction or an exponent are refused even when whole, such as 3.0 and 3e0. The bounds are tried
// on both sides: 2147483647 binds, 2147483648 does not.
TEST(BindIntArray, TakesOnlyAnArrayOfPlainIntegersThatFit) {
  struct Case {
    std::string body;
    std::optional<std::vector<int32_t>> bound;  // nullopt: does not bind
  } cases[] = {
      {"[7,3]", std::vector<int32_t>{7, 3}},
      {" [ -2147483648 , 2147483647 ]\n", std::vector<int32_t>{INT32_MIN, INT32_MAX}},
      {"[]", std::vector<int32_t>{}},
      {"null", std::vector<int32_t>{}},
      {"[-0]", std::vector<int32_t>{0}},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"[7,", std::nullopt},
      {"[7,3] [1]", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"7", std::nullopt},
      {"[\"7\",3]", std::nullopt},
      {"[7,null]", std::nullopt},
      {"[7,true]", std::nullopt},
      {"[7,3.0]", std::nullopt},
      {"[7,3.5]", std::nullopt},
      {"[7,3e0]", std::nullopt},
      {"[7,1E2]", std::nullopt},
      {"[2147483648]", std::nullopt},
      {"[-2147483649]", std::nullopt},
      {"[18446744073709551616]", std::nullopt},
      {"[[7]]", std::nullopt},
  };
  for (const auto& c : cases) {
    Context ctx = WithBody(c.body);
    auto got = BindIntArray<int32_t>(ctx);
    if (c.bound) {
      ASSERT_TRUE(got) << c.body << ": " << got.error().text;
      EXPECT_EQ(*got, *c.bound) << c.body;
    } else {
      EXPECT_FALSE(got) << c.body;
    }
  }
}

TEST(BindIntArray, TheWidthDecidesTheRange) {
  Context wide = WithBody("[9223372036854775807,-9223372036854775808,2147483648]");
  auto signed64 = BindIntArray<int64_t>(wide);
  ASSERT_TRUE(signed64) << signed64.error().text;
  EXPECT_EQ(*signed64, (std::vector<int64_t>{INT64_MAX, INT64_MIN, 2147483648}));
  // Each value of this body, even the smallest in size, 2147483648, lies outside int32_t.
  EXPECT_FALSE(BindIntArray<int32_t>(wide));

  Context big = WithBody("[18446744073709551615]");
  auto unsigned64 = BindIntArray<uint64_t>(big);
  ASSERT_TRUE(unsigned64);
  EXPECT_EQ(unsigned64->front(), UINT64_MAX);
  EXPECT_FALSE(BindIntArray<int64_t>(big));
  Context negative = WithBody("[-1]");
  // A negative number is refused for unsigned types rather than wrapped to a large one.
  EXPECT_FALSE(BindIntArray<uint32_t>(negative));
  EXPECT_FALSE(BindIntArray<uint64_t>(negative));
}

TEST(BindIntArray, AFailureNamesTheFaultNotTheInput) {
  Context ctx = WithBody(R"(["secret-text"])");
  auto got = BindIntArray<int64_t>(ctx);
  ASSERT_FALSE(got);
  // The text may name the kind of fault but must not quote what the client sent.
  EXPECT_EQ(got.error().text.find("secret"), std::string::npos) << got.error().text;
}

TEST(AbortBadRequest, AnswersStatus400WithTheMessageUnderError) {
  Context ctx = WithBody("[]");
  app::admin::game::apis::AbortBadRequest(ctx, app::admin::game::apis::kInvalidRequestData);
  EXPECT_TRUE(ctx.IsAborted());
  EXPECT_EQ(ctx.GetResponse().status, 400);
  EXPECT_EQ(ctx.GetResponse().body, R"({"error":"无效的请求数据"})");
  EXPECT_EQ(ctx.ResponseHeader("Content-Type"), "application/json; charset=utf-8");
}

}  // namespace

namespace app::admin::game::apis {
namespace {

TEST(GameFigureRequests, ADayTextThatDoesNotReadMatchesNoStatisticsDay) {
  // Text that is no date and a day February lacks give the same fixed number instead of an error.
  EXPECT_EQ(GetDateFromStr("x"), 2288912640u);
  EXPECT_EQ(GetDateFromStr("2025-02-30"), 2288912640u);
  const auto day = util::GetDateFromStr("2025-01-05");
  ASSERT_TRUE(day);
  // The unqualified name is the one in this namespace, which returns a number; util's returns a
  // Result. Both cut the day in the process's time zone, so the comparison holds in whichever zone
  // the test runs.
  EXPECT_EQ(GetDateFromStr("2025-01-05"), static_cast<uint32_t>(day->unix_seconds()));
}

}  // namespace
}  // namespace app::admin::game::apis
