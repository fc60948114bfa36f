#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "common/service/error.h"

namespace {

namespace svc = common::service;

svc::Result<int> half(int n) {
  if (n % 2 != 0) return svc::Refused("odd: " + std::to_string(n));
  return n / 2;
}

TEST(Result, AndThenRunsTheNextStepOnlyOnAValue) {
  struct Case {
    int start;
    bool ok;
    int value;
    std::string error;
  } cases[] = {{8, true, 2, ""}, {6, false, 0, "odd: 3"}, {5, false, 0, "odd: 5"}};
  for (const Case& tc : cases) {
    int steps = 0;
    auto counted = [&](int n) {
      ++steps;
      return half(n);
    };
    const svc::Result<int> got = half(tc.start).and_then(counted);
    ASSERT_EQ(got.has_value(), tc.ok) << tc.start;
    if (tc.ok) {
      EXPECT_EQ(*got, tc.value);
    } else {
      EXPECT_EQ(got.error().text, tc.error);
      EXPECT_TRUE(got.error().refused()) << "the kind passes on";
    }
    EXPECT_EQ(steps, tc.start % 2 == 0 ? 1 : 0) << tc.start;
  }
}

TEST(Result, TransformMapsTheValueAndKeepsTheError) {
  EXPECT_EQ(*half(4).transform([](int n) { return std::to_string(n); }), "2");
  const auto failed = svc::Result<int>(svc::Fault("boom")).transform([](int n) { return n + 1; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "boom");
  EXPECT_FALSE(failed.error().refused());

  // A step without a value gives one; a step that gives none passes its error on.
  int runs = 0;
  const svc::Result<int> made = svc::Result<>().transform([] { return 7; });
  const svc::Result<> none = svc::Result<int>(3).transform([&](int) { ++runs; });
  const svc::Result<> refused =
      svc::Result<>(svc::Refused("no")).and_then([&]() -> svc::Result<> { return svc::Fault("never"); });
  EXPECT_EQ(*made, 7);
  EXPECT_TRUE(none);
  EXPECT_EQ(runs, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "no");
}

// Steps answer std::unexpected(text) with a literal as often as with a
// string; a literal that needed two conversions to become an Error would
// compile with one compiler and not with another.
static_assert(std::is_convertible_v<const char*, svc::Error>);
static_assert(std::is_convertible_v<std::string, svc::Error>);
// A yes/no result is never made from another kind of expected, whose
// failure would become "true".
static_assert(!std::is_constructible_v<svc::Result<bool>, std::expected<bool, std::string>>);
static_assert(!std::is_constructible_v<svc::Result<bool>, const std::expected<int, svc::Error>&>);
static_assert(std::is_constructible_v<svc::Result<bool>, svc::Result<bool>>);
static_assert(std::is_constructible_v<svc::Result<bool>, std::expected<bool, svc::Error>>);

svc::Result<int> refuse_literal() { return std::unexpected("a literal"); }
svc::Result<int> refuse_text(int n) { return std::unexpected("a text " + std::to_string(n)); }

TEST(Result, AnUnexpectedTextIsAFaultWithThatText) {
  for (const auto& [got, text] : {std::pair{refuse_literal(), "a literal"}, std::pair{refuse_text(3), "a text 3"}}) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, text);
    EXPECT_FALSE(got.error().refused());
  }
}

}  // namespace
