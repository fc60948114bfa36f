/*
 * Checks how a request's fields reach a stored record: fields pair up by name and type, while the
 * key and the changer follow switches of their own. Both copy tests start from the same filled
 * record, so kept and copied values can be told apart. Compile-time assertions then settle which
 * request types may fill a record at all, and the last test covers building an error text.
 */
#include <gtest/gtest.h>

#include "common/service/service.h"

namespace {

namespace rec = platform::record;
using common::service::Copy;
using common::service::CopyFields;

struct Stored : common::models::ControlBy {
  int64_t Code = 0;
  std::string Name;
  int64_t Sort = 0;
  static constexpr auto kFields = std::tuple_cat(std::tuple{BRANDEL_FIELD(Stored, Code, {.flags = rec::kKey}),
                                                            BRANDEL_FIELD(Stored, Name), BRANDEL_FIELD(Stored, Sort)},
                                                 ControlBy::kFields);
};

// A request whose key has a name of its own.
struct FlaggedReq : common::models::ControlBy {
  // The flags pair the keys, not their names: with key copying on, Id 40 lands in Code.
  int64_t Id = 0;
  std::string Name;
  std::string Extra;  // the record has no such field
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{BRANDEL_FIELD(FlaggedReq, Id, {.flags = rec::kKey}), BRANDEL_FIELD(FlaggedReq, Name),
                                BRANDEL_FIELD(FlaggedReq, Extra)},
                     ControlBy::kFields);
};

// A request whose key carries the record's key name.
struct NamedReq {
  int64_t Code = 0;
  std::string Name;
  std::string Sort;  // same name, another type: left alone
  static constexpr auto kFields =
      std::tuple{BRANDEL_FIELD(NamedReq, Code), BRANDEL_FIELD(NamedReq, Name), BRANDEL_FIELD(NamedReq, Sort)};
};

// Each value differs from what the requests carry, so a kept field cannot pass for a copied one.
Stored existing() {
  Stored s;
  s.Code = 7;
  s.Name = "old";
  s.Sort = 3;
  s.CreateBy = 11;
  s.UpdateBy = 12;
  return s;
}

TEST(CopyFields, TheKeyAndTheChangerAsAsked) {
  FlaggedReq req;
  req.Id = 40;
  req.Name = "";  // empty values are copied like any other
  req.Extra = "x";
  // The creator follows neither switch: the request says 0, yet all four cases expect the stored
  // 11.
  req.CreateBy = 0;
  req.UpdateBy = 5;
  struct Case {
    Copy copy;
    int64_t code, create_by, update_by;
  };
  // The two switches act independently. With key on and changer off, Code goes from 7 to 40 while
  // UpdateBy stays 12 instead of becoming 5.
  for (const Case& c :
       {Case{{.key = true, .changer = true}, 40, 11, 5}, Case{{.key = false, .changer = true}, 7, 11, 5},
        Case{{.key = true, .changer = false}, 40, 11, 12}, Case{{.key = false, .changer = false}, 7, 11, 12}}) {
    Stored s = existing();
    CopyFields(req, s, c.copy);
    EXPECT_EQ(s.Code, c.code) << c.copy.key << c.copy.changer;
    EXPECT_EQ(s.Name, "");
    EXPECT_EQ(s.Sort, 3);
    EXPECT_EQ(s.CreateBy, c.create_by);
    EXPECT_EQ(s.UpdateBy, c.update_by);
  }
}

TEST(CopyFields, AKeyNamedLikeTheRecordsIsTheKey) {
  NamedReq req{.Code = 9, .Name = "new", .Sort = "5"};
  Stored kept = existing(), keyed = existing();
  CopyFields(req, kept, false);
  CopyFields(req, keyed, true);
  EXPECT_EQ(kept.Code, 7);
  EXPECT_EQ(keyed.Code, 9);
  EXPECT_EQ(keyed.Name, "new");
  EXPECT_EQ(keyed.Sort, 3);
}

// A request fills a record only as it states: by name, or by a Generate
// that exists under that name.
struct ByName : NamedReq {
  static constexpr auto kFill = common::service::Fill::kFieldsByName;
};
struct Generating : NamedReq {
  static constexpr auto kFill = common::service::Fill::kOwnGenerate;
  void Generate(Stored& s) const { s.Name = "generated"; }
};
// It asks for its own Generate but has none under that name. The inherited Name would match the
// record's by name, yet the type must be rejected at compile time.
struct Misspelt : NamedReq {
  static constexpr auto kFill = common::service::Fill::kOwnGenerate;
  void Generat(Stored& s) const { s.Name = "generated"; }
};
static_assert(common::service::FillsRecord<ByName, Stored>);
static_assert(common::service::FillsRecord<Generating, Stored>);
static_assert(!common::service::FillsRecord<Misspelt, Stored>, "a misspelt Generate must not fall back to copying");
static_assert(!common::service::FillsRecord<NamedReq, Stored>, "a request states how it fills its record");

TEST(Formatted, TheErrorTakesThePlaceOfTheMarkerOrFollows) {
  EXPECT_EQ(common::service::Formatted("db error:%s \r", "boom"), "db error:boom \r");
  // The inserted error holds a marker itself, which must come out as plain text and not be filled
  // again.
  EXPECT_EQ(common::service::Formatted("当前字典类型[%s]已经存在！", "a%sb"), "当前字典类型[a%sb]已经存在！");
  EXPECT_EQ(common::service::Formatted("", "alone"), "alone");
}

}  // namespace
