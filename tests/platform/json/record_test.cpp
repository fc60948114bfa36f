/*
 * Exercises records: structs whose static kFields tuple tells the generic functions which members
 * exist, under what name and with which options. The sample structs feed to_json, from_json,
 * is_zero and cut_to_sizes, which must all honour the same flags. The remaining tests cover the
 * helpers for names, plain text values, times, indented JSON and text limits. The time tests set
 * the process-wide TZ variable and call tzset, since local times depend on it.
 */
#include "platform/json/record.h"

#include <gtest/gtest.h>

#include "platform/json/json.h"

namespace rec = platform::record;
using rec::field;

namespace {
struct Base {
  int64_t Id = 0;
  // The .json option replaces the key: this member is written as "id". Without the option the
  // given name is the key as it stands, as with "Small" below.
  static constexpr auto kFields = std::tuple{field(&Base::Id, "Id", {.json = "id"})};
};
struct Inner {
  std::string Name;
  static constexpr auto kFields = std::tuple{field(&Inner::Name, "Name")};
};
// Carries one member for each case the JSON functions tell apart: inherited, renamed, secret, left
// out of JSON, list, optional and embedded. Flat has no key of its own; its Name appears directly
// in the parent object, whereas Maybe is a nested object, or null when unset.
struct Thing : Base {
  std::string Title;
  int32_t Small = 0;
  uint32_t Unsigned = 0;
  bool On = false;
  std::string Secret;
  std::string Hidden;
  std::vector<int64_t> Ids;
  std::optional<Inner> Maybe;
  Inner Flat;
  rec::Time At;
  // Base's fields come first in the concatenation, and the tuple's order is the order of the JSON
  // keys, so "id" opens the object.
  static constexpr auto kFields = std::tuple_cat(
      Base::kFields, std::tuple{field(&Thing::Title, "Title", {.json = "title"}), field(&Thing::Small, "Small"),
                                field(&Thing::Unsigned, "Unsigned"), field(&Thing::On, "On"),
                                field(&Thing::Secret, "Secret", {.flags = rec::kSecret}),
                                field(&Thing::Hidden, "Hidden", {.flags = rec::kNoJson}),
                                field(&Thing::Ids, "Ids", {.json = "ids"}), field(&Thing::Maybe, "Maybe"),
                                field(&Thing::Flat, "Flat", {.flags = rec::kEmbedded}), field(&Thing::At, "At")});
};
}  // namespace

// A run of capitals stays one word, and its last capital starts the next word when a small letter
// follows: DBName splits as DB and Name. A digit starts no new word, and a name already in snake
// case comes back unchanged.
TEST(SnakeCase, Names) {
  std::pair<const char*, const char*> cases[] = {{"PostName", "post_name"},
                                                 {"DBName", "db_name"},
                                                 {"UserID", "user_id"},
                                                 {"Id", "id"},
                                                 {"ConnMaxIdleTime", "conn_max_idle_time"},
                                                 {"V2", "v2"},
                                                 {"role_key", "role_key"}};
  for (auto [in, out] : cases) EXPECT_EQ(rec::snake_case(in), out) << in;
}

TEST(ToJson, FieldOrderEmbeddingAndMasking) {
  Thing t;
  t.Id = 3;
  t.Title = "x";
  t.Secret = "s3cret";
  t.Hidden = "h";
  t.Flat.Name = "flat";
  auto json = boost::json::serialize(rec::to_json(t));
  // Secrets are written in clear unless masking is asked for. Hidden was set above yet must not
  // appear at all, and the unset time is written as year 1 rather than null.
  EXPECT_EQ(json, R"({"id":3,"title":"x","Small":0,"Unsigned":0,"On":false,"Secret":"s3cret","ids":[],"Maybe":null,)"
                  R"("Name":"flat","At":"0001-01-01T00:00:00Z"})");
  auto masked = rec::to_json(t, {.mask_secrets = true});
  EXPECT_EQ(masked.at("Secret"), "******");
  t.Secret.clear();
  // An empty secret stays empty under masking, so a reader can still tell an unset secret from a
  // set one.
  EXPECT_EQ(rec::to_json(t, {.mask_secrets = true}).at("Secret"), "");
}

namespace {
// Without kNullWhenEmpty an empty list is written as [], as Thing's ids are.
struct Chart {
  std::vector<uint32_t> Points;
  static constexpr auto kFields = std::tuple{field(&Chart::Points, "Points", {.flags = rec::kNullWhenEmpty})};
};
}  // namespace

TEST(ToJson, AListMarkedNullWhenEmpty) {
  Chart chart;
  EXPECT_EQ(boost::json::serialize(rec::to_json(chart)), R"({"Points":null})");
  chart.Points = {4, 5};
  EXPECT_EQ(boost::json::serialize(rec::to_json(chart)), R"({"Points":[4,5]})");
}

TEST(FromJson, KeysWithoutRegardToCaseExactFirst) {
  Thing t;
  // "ID" comes first and also matches without regard to case, but the exact key "id" wins, hence
  // 2. "name" reaches the embedded Flat, and the nested object follows the same matching.
  auto r = rec::from_json(boost::json::parse(R"({"ID":1,"id":2,"TITLE":"a","name":"n","maybe":{"NAME":"m"}})"), t);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(t.Id, 2);
  EXPECT_EQ(t.Title, "a");
  EXPECT_EQ(t.Flat.Name, "n");
  ASSERT_TRUE(t.Maybe);
  EXPECT_EQ(t.Maybe->Name, "m");
}

// Weak mode converts between text, numbers and bools, but the value must still fit: 2147483648 is
// one past the int32 maximum and fails both ways. A key for a kNoJson member is skipped without an
// error.
TEST(FromJson, StrictAndWeakTyping) {
  struct Case {
    const char* json;
    bool strict_ok;
    bool weak_ok;
  } cases[] = {
      {R"({"Small":"12"})", false, true},   {R"({"On":1})", false, true},
      {R"({"title":5})", false, true},      {R"({"Small":2147483648})", false, false},  // outside int32
      {R"({"Unsigned":-1})", false, false}, {R"({"Small":1.5})", false, false},
      {R"({"ids":[1,"x"]})", false, false}, {R"({"Hidden":"ignored"})", true, true},
  };
  for (const auto& c : cases) {
    // Each row reads into two fresh records, so nothing from the strict read can show up in the
    // weak one.
    Thing a, b;
    EXPECT_EQ(rec::from_json(boost::json::parse(c.json), a).has_value(), c.strict_ok) << c.json;
    EXPECT_EQ(rec::from_json(boost::json::parse(c.json), b, {.weak = true}).has_value(), c.weak_ok) << c.json;
    EXPECT_EQ(a.Hidden, "");
  }
}

// An error does not mean the record is untouched: reading goes on past the bad key, and only the
// member it names keeps its old value. Callers that need all or nothing must read into a copy.
TEST(FromJson, OneBadKeyLeavesTheOthersRead) {
  Thing t;
  auto r = rec::from_json(boost::json::parse(R"({"Small":"x","title":"kept","Unsigned":7})"), t);
  EXPECT_FALSE(r);
  EXPECT_EQ(t.Title, "kept");
  EXPECT_EQ(t.Unsigned, 7u);
  EXPECT_EQ(t.Small, 0);
}

// The whole text has to be a number within the target's range, so "4x" and an int32 of 99999999999
// are refused. One leading plus is allowed, but not a second sign after it, nor a leading space.
TEST(FromText, PlainValues) {
  int32_t i = 0;
  EXPECT_TRUE(rec::from_text("-42", i));
  EXPECT_EQ(i, -42);
  EXPECT_FALSE(rec::from_text("4x", i));
  EXPECT_FALSE(rec::from_text("99999999999", i));
  EXPECT_TRUE(rec::from_text("+42", i));
  EXPECT_EQ(i, 42);
  for (const char* not_a_number : {"+-42", "+", "-", "++1", " 1", ""})
    EXPECT_FALSE(rec::from_text(not_a_number, i)) << not_a_number;
  uint32_t u = 0;
  EXPECT_TRUE(rec::from_text("+7", u));
  EXPECT_FALSE(rec::from_text("+-7", u));
  bool b = false;
  EXPECT_TRUE(rec::from_text("true", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(rec::from_text("yes", b));
}

TEST(IsZero, RecordsAndValues) {
  Thing t;
  EXPECT_TRUE(rec::is_zero(t));
  t.Flat.Name = "x";
  EXPECT_FALSE(rec::is_zero(t));
  EXPECT_TRUE(rec::is_zero(std::optional<int>{}));
  // An optional counts as zero only when it is empty; one holding 0 has a value.
  EXPECT_FALSE(rec::is_zero(std::optional<int>{0}));
}

TEST(Time, TextRoundTrip) {
  // to_sql and the zoneless text parsed below both use the local zone, so it has to be fixed
  // before either is called.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  auto t = rec::Time::parse("2026-12-16T08:31:29.5+08:00");
  ASSERT_TRUE(t);
  // 08:31:29 at +08:00 is 00:31:29 UTC, so all three spellings give this same second. The half
  // second survives only in the RFC 3339 text.
  EXPECT_EQ(t->unix_seconds(), 1797381089);
  EXPECT_EQ(t->to_rfc3339(), "2026-12-16T08:31:29.5+08:00");
  EXPECT_EQ(t->to_sql(), "2026-12-16 08:31:29");
  auto local = rec::Time::parse("2026-12-16 08:31:29");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->unix_seconds(), 1797381089);
  EXPECT_EQ(rec::Time::parse("2026-12-16T00:31:29Z")->unix_seconds(), 1797381089);
  EXPECT_TRUE(rec::Time::parse("0001-01-01T00:00:00Z")->is_zero());
  for (const char* bad : {"", "2026-13-01", "2026-12-16T25:00:00Z", "2026-12-16T08:31:29+8"})
    EXPECT_FALSE(rec::Time::parse(bad)) << bad;
}

// The current second is converted once per thread, but a zone the process
// changes counts at once, and the answers' Date stays in GMT.
TEST(Time, NowFollowsAZoneChangedWithinTheSecond) {
  // Position 11 is where the two hour digits start; position 14, used below, is where minutes and
  // seconds start.
  const auto hour_of = [](const std::string& text) { return std::stoi(text.substr(11, 2)); };
  for (int attempt = 0; attempt < 5; ++attempt) {
    setenv("TZ", "UTC", 1);
    tzset();
    const auto utc = rec::local_now_text('-');
    const auto date = rec::http_date_now();
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // Both GMT dates are read between the two local readings, so if those share a second, the
    // dates do too.
    const auto date_after = rec::http_date_now();
    const auto shanghai = rec::local_now_text('-');
    // Shanghai is a whole number of hours from UTC, so equal minutes and seconds mean the same
    // second; otherwise the attempt is repeated.
    if (utc.substr(14) != shanghai.substr(14)) continue;  // a second went by between the two
    // The modulo covers the day change: 20 h in UTC is 4 h in Shanghai.
    EXPECT_EQ(hour_of(shanghai), (hour_of(utc) + 8) % 24) << utc << " / " << shanghai;
    EXPECT_EQ(date_after, date);
    EXPECT_TRUE(date.ends_with(" GMT")) << date;
    return;
  }
  FAIL() << "no two readings within one second";
}

TEST(Json, PrettyAndSafeErrors) {
  auto v = boost::json::parse(R"({"a":1,"b":[true,{}],"c":{}})");
  EXPECT_EQ(platform::json::pretty(v, 3),
            "{\n   \"a\": 1,\n   \"b\": [\n      true,\n      {}\n   ],\n   \"c\": {}\n}");
  auto bad = platform::json::parse("{\"pw\": \"SECRET\"\n x}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text.find("SECRET"), std::string::npos);
  EXPECT_NE(bad.error().text.find("line 2"), std::string::npos) << bad.error().text;
}

TEST(TextLimits, CutsEndAtCharacterBoundaries) {
  // "中" is three bytes, "é" two.
  struct Case {
    std::string text;
    size_t limit;
    // The same limit counts characters in one column and bytes in the other. With "a中b" and 2, two
    // characters give "a中", while two bytes would split 中, so only "a" is left.
    std::string by_chars, by_bytes;
  } cases[] = {
      {"abcdef", 4, "abcd", "abcd"}, {"abc", 10, "abc", "abc"}, {"中中中", 2, "中中", ""}, {"a中b", 2, "a中", "a"},
      {"a中b", 4, "a中b", "a中"},    {"éé", 3, "éé", "é"},      {"", 5, "", ""},           {"abc", 0, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rec::cut_to_chars(c.text, c.limit), c.by_chars) << c.text << " " << c.limit;
    EXPECT_EQ(rec::cut_to_bytes(c.text, c.limit), c.by_bytes) << c.text << " " << c.limit;
  }
}

namespace {
struct Sized {
  std::string Short, Free, Virtual;
  int64_t Number = 123456;
  Inner Flat;
  static constexpr auto kFields =
      std::tuple{field(&Sized::Short, "Short", {.size = 3}), field(&Sized::Free, "Free"),
                 field(&Sized::Virtual, "Virtual", {.flags = rec::kNoColumn, .size = 3}),
                 field(&Sized::Number, "Number", {.size = 2}), field(&Sized::Flat, "Flat", {.flags = rec::kEmbedded})};
};
}  // namespace

// A size counts characters, not bytes: 3 keeps "日本語", which is nine bytes. It applies only to
// stored texts, so the kNoColumn member and the number keep their values despite a size, and a
// text without one is not cut.
TEST(TextLimits, StoredTextsTakeTheirDeclaredSizes) {
  Sized s{.Short = "日本語テキスト", .Free = std::string(300, 'f'), .Virtual = "not stored", .Flat = {.Name = "n"}};
  rec::cut_to_sizes(s);
  EXPECT_EQ(s.Short, "日本語");
  EXPECT_EQ(s.Free.size(), 300u);
  EXPECT_EQ(s.Virtual, "not stored");
  EXPECT_EQ(s.Number, 123456);
}
