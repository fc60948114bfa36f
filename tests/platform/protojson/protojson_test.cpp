/*
 * Checks the reading of JSON into protobuf messages and the writing of messages as JSON. A message
 * alone cannot tell a null list or map from an empty one, so Read notes this in a Presence object
 * that Write takes along with the message. The first test runs a table of inputs through both
 * steps; later ones build messages in code, where Write may be called without a Presence. The rest
 * cover bytes, a document that holds message and presence together, and input that is very deep or
 * very large.
 */
#include "platform/protojson/protojson.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/common.pb.h"
#include "common/error.pb.h"
#include "gm/gm.pb.h"
#include "msg.pb.h"
#include "proto/registration.h"

namespace {

namespace pb = google::protobuf;
namespace protojson = platform::protojson;

// Makes an empty message from its full type name, by way of the registered prototype. It registers
// the types on each call, so registration has to succeed when repeated. An unknown name is
// recorded as a failure and gives a null pointer, which callers must not dereference.
std::unique_ptr<pb::Message> New(const std::string& type) {
  EXPECT_TRUE(proto::RegisterAll());
  const auto* prototype = proto::FindMessageType(type);
  EXPECT_NE(prototype, nullptr) << type;
  return std::unique_ptr<pb::Message>(prototype ? prototype->New() : nullptr);
}

// Not valid JSON, so it cannot be mistaken for the output of Write.
const std::string kNone = "<none>";  // the input is null: there is no message

// One row of the table. An empty written selects the refusal branch, where error is searched for
// as a part of the text, so a row may give just the beginning of a long message.
struct ReadCase {
  std::string type;
  std::string input;
  std::string written;     // the message written back; empty: refused
  std::string error = {};  // part of the refusal's text
};

// Each case is read, and what was read is written again.
const std::vector<ReadCase> kReadCases = {
    {"gm.GetRoleAllInfoS2S", R"({"targetserver":5,"Extra":1})",
     R"({"TargetServer":5,"TargetRole":0,"Base":null,"Item":null,"Dungeon":null,"Ranks":null})"},
    {"gm.GetRoleAllInfoS2S", R"({"TargetServer":"5"})", "", "TargetServer: expected an integer"},
    {"gm.GetRoleAllInfoS2S", R"({"TargetServer":5.5})", "", "TargetServer: expected an integer"},
    {"gm.GetRoleAllInfoS2S", R"({"TargetServer":5e0})", "", "TargetServer: expected an integer"},
    {"gm.GetRoleAllInfoS2S", R"({"TargetServer":2147483648})", "", "TargetServer: integer out of range for int32"},
    {"gm.GetRoleAllInfoS2S", R"({"TargetServer":-2147483648})",
     R"({"TargetServer":-2147483648,"TargetRole":0,"Base":null,"Item":null,"Dungeon":null,"Ranks":null})"},
    {"gm.GetRoleAllInfoS2S", R"({"TargetRole":-1})", "", "TargetRole: integer out of range for uint64"},
    {"gm.GetRoleAllInfoS2S", R"({"TargetRole":18446744073709551616})", "", "TargetRole: expected an integer"},
    {"gm.GetRoleAllInfoS2S", " null ", kNone},
    {"gm.GetRoleAllInfoS2S", "{} x", "", "json: "},
    {"gm.GetRoleAllInfoS2S", "", "", "json: "},
    {"gm.GetRoleAllInfoS2S", "[]", "", "expected an object"},
    {"gm.GetRoleAllInfoS2S", " \n{\"TargetServer\":1}\t ",
     R"({"TargetServer":1,"TargetRole":0,"Base":null,"Item":null,"Dungeon":null,"Ranks":null})"},
    {"gm.GetRoleAllInfoS2S", R"({"Base":{"nickname":"<a&b>","roleid":18446744073709551615}})",
     R"({"TargetServer":0,"TargetRole":0,"Base":{"NickName":"\u003ca\u0026b\u003e","RoleID":18446744073709551615,)"
     R"("UserID":0,"RoleLv":0,"CreateTime":0,"LastOfflineTime":0,"MaxPower":0,"VIPLv":0,"Recharge":0,)"
     R"("DailyRecharge":0,"ServerID":0},"Item":null,"Dungeon":null,"Ranks":null})"},
    {"gm.GetRoleAllInfoS2S", R"({"Base":{"RoleID":"1"}})", "", "Base.RoleID: expected an integer"},
    {"gm.GetRoleAllInfoS2S", R"({"Base":[]})", "", "Base: expected an object"},
    {"gm.GetRoleAllInfoS2S", R"({"Base":null,"Dungeon":{}})",
     R"({"TargetServer":0,"TargetRole":0,"Base":null,"Item":null,"Dungeon":{"MainDungeon":0,"TrialTower":null,)"
     R"("TrialDungeon":null,"SingleChainDungeon":0,"TeamChainDungeon":0,"ConquerCityDungeon":0,)"
     R"("ConquerWorldDungeon":0},"Ranks":null})"},
    {"gm.GetRoleAllInfoS2S", R"({"Item":{"Items":[1]}})", "", "Item.Items: expected an object"},
    {"gm.GmRoleItemInfo", R"({"Items":{"1001":5,"12":1}})", R"({"Items":{"1001":5,"12":1}})"},
    {"gm.GmRoleItemInfo", R"({"Items":{"12":1,"1001":5}})", R"({"Items":{"1001":5,"12":1}})"},
    {"gm.GmRoleItemInfo", R"({"Items":{"3":1,"-2":2,"-10":3}})", R"({"Items":{"-10":3,"-2":2,"3":1}})"},
    {"gm.GmRoleItemInfo", R"({"Items":{"01":1,"1":2}})", R"({"Items":{"1":2}})"},
    {"gm.GmRoleItemInfo", R"({"Items":{}})", R"({"Items":{}})"},
    {"gm.GmRoleItemInfo", R"({"Items":{"7":null}})", R"({"Items":{"7":0}})"},
    {"gm.GmRoleItemInfo", R"({"Items":{"x":1}})", "", R"(Items["x"]: map key is not a decimal int64)"},
    {"gm.GmRoleItemInfo", R"({"Items":{"1.5":1}})", "", R"(Items["1.5"]: map key)"},
    {"gm.GmRoleItemInfo", R"({"Items":{" 1":1}})", "", "map key is not a decimal"},
    {"gm.GmRoleItemInfo", R"({"Items":{"9223372036854775808":1}})", "", "map key is not a decimal int64"},
    {"gm.GmRoleItemInfo", R"({"Items":{"1":"5"}})", "", R"(Items["1"]: expected an integer)"},
    {"gm.GmRoleRankInfo", R"({"Infos":{"2":{"RankID":2}}})",
     R"({"Infos":{"2":{"RankID":2,"RankType":0,"RankOrder":0,"Level":0,"Score":0,"GroupID":0}}})"},
    {"gm.GmRoleRankInfo", R"({"Infos":{"2":null}})", R"({"Infos":{"2":null}})"},
    {"gm.GmRoleRankInfo", R"({"Infos":{"2":null,"02":{"Level":3}}})",
     R"({"Infos":{"2":{"RankID":0,"RankType":0,"RankOrder":0,"Level":3,"Score":0,"GroupID":0}}})"},
    {"gm.GmRoleRankInfo", R"({"Infos":{"2":{"Score":"x"}}})", "", R"(Infos["2"].Score: expected an integer)"},
    {"gm.SysMarqueeS2S", R"({})", R"({"AboutServerIDs":null})"},
    {"gm.SysMarqueeS2S", R"({"AboutServerIDs":null})", R"({"AboutServerIDs":null})"},
    {"gm.SysMarqueeS2S", R"({"AboutServerIDs":[]})", R"({"AboutServerIDs":[]})"},
    {"gm.SysMarqueeS2S", R"({"AboutServerIDs":[1,null,3]})", R"({"AboutServerIDs":[1,0,3]})"},
    {"gm.SysMarqueeS2S", R"({"AboutServerIDs":{}})", "", "AboutServerIDs: expected a list"},
    {"gm.SysMarqueeS2S", R"({"AboutServerIDs":[1,"2"]})", "", "AboutServerIDs[1]: expected an integer"},
    {"gm.SystemMailS2S", R"({"ServerIDs":[1,2]})", R"({"ServerIDs":[1,2]})"},
    {"gm.GameNoticeGetRes", R"({"Infos":[null,{"NoticeID":1}]})",
     R"({"Infos":[null,{"NoticeID":1,"OperateType":0,"StartTime":0,"EndTime":0,"NoticeType":0,"TagType":0,)"
     R"("ServerIDs":null,"NoticeTitle":"","NoticeContent":"","NoticePic":"","New":0,"Top":0,"Hot":0,"Status":0}]})"},
    {"common.Error", R"({"code":302002,"args":["3"]})", R"({"code":302002,"args":["3"]})"},
    {"common.Error", R"({"code":21})", R"({"code":21,"args":null})"},
    {"common.Error", R"({"Code":302005,"ARGS":[]})", R"({"code":302005,"args":[]})"},
    {"common.Error", R"({"code":"Common_No_Error"})", "", "code: expected an enumeration number"},
    {"common.Error", R"({"args":[1]})", "", "args[0]: expected a string"},
    {"common.GameServer", R"({"ServerID":3,"servername":"a\"b\\c\n\u0001\u2028é"})",
     "{\"serverID\":3,\"serverName\":\"a\\\"b\\\\c\\n\\u0001\u2028é\"}"},
    {"common.ChatTranslate", R"({"LanguageID":1,"Content":"x"})", R"({"languageID":1,"content":"x"})"},
    {"common.LocaleParam", R"({"ParamType":1204,"ParamString":""})", R"({"ParamType":1204,"ParamString":""})"},
    {"common.BattleSkill", R"({"SkillID":true})", "", "SkillID: expected an integer"},
    {"common.ShowInfo", "{\"Flag\":1,\"x\":\"\xff\"}", "", "json: "},
};

// Field names are matched without regard to case and written as declared. Map keys are compared by
// value, so in {"01":1,"1":2} both keys are 1, the later entry wins and {"1":2} comes out.
// Integers must be plain digits: 5e0 is refused although it is whole, and 2147483648 is one more
// than an int32 holds.
TEST(ProtoJson, ReadThenWrittenBack) {
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(c.type + " " + c.input);
    auto message = New(c.type);
    ASSERT_NE(message, nullptr);
    // A new object for each row, so that marks left by one input cannot alter how the next is
    // written.
    protojson::Presence presence;
    auto read = protojson::Read(c.input, *message, presence);
    if (c.written.empty()) {
      ASSERT_FALSE(read);
      EXPECT_NE(read.error().text.find(c.error), std::string::npos) << read.error().text;
      continue;
    }
    ASSERT_TRUE(read) << read.error().text;
    if (c.written == kNone) {
      // Two layers: the result says whether reading worked, and the bool inside says whether there
      // was a message. A JSON null succeeds with false.
      EXPECT_FALSE(*read);
      continue;
    }
    EXPECT_TRUE(*read);
    // Must be given the presence that the read filled; without it an empty list would be written
    // as null.
    EXPECT_EQ(protojson::Write(*message, presence), c.written);
  }
}

TEST(ProtoJson, BooleanMapValuesAndAMessageWithinItself) {
  auto gacha = New("common.HeroGachaActivityInfo");
  protojson::Presence presence;
  // The keys arrive as 5, 3 and are expected back as 3, 5, since map entries are written in sorted
  // order.
  ASSERT_TRUE(protojson::Read(R"({"GetItemRecord":{"5":true,"3":false}})", *gacha, presence));
  const auto text = protojson::Write(*gacha, presence);
  // The search is for a fragment because the message's other fields are written as well.
  EXPECT_NE(text.find(R"("GetItemRecord":{"3":false,"5":true})"), std::string::npos) << text;

  auto item = New("common.ItemInfo");
  // ItemInfo holds a list of ItemInfo; the three UIDs mark the three levels, and the two searches
  // below find the inner ones.
  ASSERT_TRUE(protojson::Read(R"({"UID":1,"ChangedItems":[{"UID":2,"ChangedItems":[{"UID":3}]}]})", *item, presence));
  const auto nested = protojson::Write(*item, presence);
  EXPECT_NE(nested.find(R"("ChangedItems":[{"UID":2,)"), std::string::npos) << nested;
  EXPECT_NE(nested.find(R"("ChangedItems":[{"UID":3,)"), std::string::npos) << nested;
}

TEST(ProtoJson, BuiltMessagesAreWrittenWithEveryField) {
  ASSERT_TRUE(proto::RegisterAll());
  gm::SysMarqueeS2S marquee;
  // With no presence given, an empty list counts as null.
  EXPECT_EQ(protojson::Write(marquee), R"({"AboutServerIDs":null})");
  protojson::Presence present;
  // Marks the list as there although it has no elements, which turns the null above into []. A
  // name that the message lacks gives false.
  ASSERT_TRUE(present.MarkPresent(marquee, "AboutServerIDs"));
  EXPECT_FALSE(present.MarkPresent(marquee, "NoSuchField"));
  EXPECT_EQ(protojson::Write(marquee, present), R"({"AboutServerIDs":[]})");

  gm::SystemMailS2S mail;
  mail.add_serverids(1);
  mail.add_serverids(2);
  // A list with elements needs no mark: its content already shows that it is there.
  EXPECT_EQ(protojson::Write(mail), R"({"ServerIDs":[1,2]})");

  gm::GetRoleAllInfoS2S request;
  request.set_targetserver(3);
  request.set_targetrole(7);
  EXPECT_EQ(protojson::Write(request),
            R"({"TargetServer":3,"TargetRole":7,"Base":null,"Item":null,"Dungeon":null,"Ranks":null})");

  gm::GmRoleItemInfo items;
  (*items.mutable_items())[1001] = 5;
  (*items.mutable_items())[12] = 1;
  // Keys are sorted as text, not as numbers: "1001" comes before "12" because "0" sorts before "2"
  // in the second place. Protobuf maps have no fixed iteration order, so without sorting the
  // output could vary.
  EXPECT_EQ(protojson::Write(items), R"({"Items":{"1001":5,"12":1}})");

  gm::GmRoleRankInfo ranks;
  auto& rank = (*ranks.mutable_infos())[2];
  rank.set_rankid(2);
  rank.set_ranktype(1);
  rank.set_rankorder(10);
  rank.set_level(30);
  rank.set_score(12345);
  // The group was never set and still appears, as 0: plain numbers are written even at their
  // default.
  EXPECT_EQ(protojson::Write(ranks),
            R"({"Infos":{"2":{"RankID":2,"RankType":1,"RankOrder":10,"Level":30,"Score":12345,"GroupID":0}}})");

  ::common::Error error;
  error.set_code(::common::LogicHero_Not_Exist);
  error.add_args("3");
  // Enumerations are written as their number, and reading likewise refuses a name such as
  // "Common_No_Error".
  EXPECT_EQ(protojson::Write(error), R"({"code":302002,"args":["3"]})");
  error.Clear();
  error.set_code(static_cast<::common::ErrorCode>(21));
  EXPECT_EQ(protojson::Write(error), R"({"code":21,"args":null})");

  ::common::GameServer server;
  // The literal is split because a hex escape takes in as many hex digits as follow; "\xffb" would
  // be read as one escape.
  server.set_servername(
      "a\xff"
      "b\xed\xa0\x80"
      "c\xe2\x82");
  EXPECT_EQ(protojson::Write(server), R"({"serverID":0,"serverName":"a\ufffdb\ufffd\ufffd\ufffdc\ufffd\ufffd"})");

  msg::RDAccessoryData accessory;
  // A float is written in the shortest form that reads back as the same float, so 0.1f gives 0.1
  // and not the longer digits of its double value; the whole number 30 gets no fraction.
  accessory.set_rarityfactor(0.1f);
  accessory.set_levelfactor(30);
  EXPECT_EQ(protojson::Write(accessory),
            R"({"Id":0,"AccessoryId":0,"Rarity":0,"RarityFactor":0.1,"Level":0,"LevelFactor":30})");
}

// Lengths of one, two and three bytes cover two, one and no padding signs. The last sample
// contains a zero byte, hence its explicit length, and its "/" shows the standard alphabet rather
// than the one for URLs.
TEST(ProtoJson, BytesTravelAsBase64) {
  auto envelope = New("msg.RequestCommonInterMsg");
  protojson::Presence presence;
  for (const auto& [data, text] :
       std::vector<std::pair<std::string, std::string>>{{"", R"("")"},
                                                        {"a", R"("YQ==")"},
                                                        {"ab", R"("YWI=")"},
                                                        {"abc", R"("YWJj")"},
                                                        {std::string("\xff\x00\x10", 3), R"("/wAQ")"}}) {
    const std::string input = R"({"Data":)" + text + "}";
    ASSERT_TRUE(protojson::Read(input, *envelope, presence)) << input;
    // field(2) goes by position in the descriptor, counted from zero, not by field number. Reading
    // the value through reflection checks the decoded bytes apart from Write.
    EXPECT_EQ(envelope->GetReflection()->GetString(*envelope, envelope->GetDescriptor()->field(2)), data);
    EXPECT_EQ(protojson::Write(*envelope, presence), R"({"ServerId":0,"MsgId":0,"Data":)" + text + "}");
  }
  // The first lacks one padding sign and the second has a character outside the alphabet. In the
  // third, "R" is 17, binary 010001, whose last four bits belong to no byte and must be zero; "Q",
  // 010000, is the accepted form.
  for (const auto* bad : {R"({"Data":"YQ="})", R"({"Data":"Y*=="})", R"({"Data":"YR=="})"})
    EXPECT_FALSE(protojson::Read(bad, *envelope, presence)) << bad;
}

TEST(ProtoJson, SnapshotKeepsWhatItHeldThroughReadAndWrite) {
  ASSERT_TRUE(proto::RegisterAll());
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it survives only if integers
  // never pass through floating point. The text also mixes {} with null, to be told apart on
  // writing.
  const std::string snapshot =
      R"({"TargetServer":3,"TargetRole":9007199254740993,)"
      R"("Base":{"NickName":"x","RoleID":9007199254740993,"UserID":-1,"RoleLv":2,"CreateTime":0,)"
      R"("LastOfflineTime":0,"MaxPower":0,"VIPLv":0,"Recharge":0,"DailyRecharge":0,"ServerID":3},)"
      R"("Item":{"Items":{}},)"
      R"("Dungeon":{"MainDungeon":1,"TrialTower":{"1":2},"TrialDungeon":null,"SingleChainDungeon":0,)"
      R"("TeamChainDungeon":0,"ConquerCityDungeon":0,"ConquerWorldDungeon":0},)"
      R"("Ranks":{"Infos":{"1":null,"2":{"RankID":2,"RankType":1,"RankOrder":10,"Level":30,"Score":12345,"GroupID":0}}}})";
  auto read = protojson::ReadDocument<gm::GetRoleAllInfoS2S>(snapshot);
  ASSERT_TRUE(read) << read.error().text;
  // The outer result is about errors, the optional inside about a JSON null; both must be checked
  // before the document is taken out.
  ASSERT_TRUE(read->has_value());
  // Writing from the moved document shows that the presence marks still fit the message after a
  // move.
  protojson::Document<gm::GetRoleAllInfoS2S> moved = std::move(**read);
  EXPECT_EQ(moved->targetrole(), 9007199254740993u);
  EXPECT_EQ(protojson::Write(moved), snapshot);

  auto absent = protojson::ReadDocument<gm::GetRoleAllInfoS2S>("null");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
}

TEST(ProtoJson, DeepAndLargeInputIsRefusedOrReadWithinBounds) {
  auto item = New("common.ItemInfo");
  protojson::Presence presence;
  // Builds depth objects, each with a list around the next, and an empty object in the middle.
  // nested(31) is therefore 63 levels deep and nested(40) is 81; the limit lies somewhere between.
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"ChangedItems":[)";
    text += "{}";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text;
  };
  // Each level is an object and a list.
  EXPECT_TRUE(protojson::Read(nested(31), *item, presence));
  EXPECT_FALSE(protojson::Read(nested(40), *item, presence));

  std::string deep;
  // The name "a" is no field of the message, so depth is limited in skipped content too.
  for (int i = 0; i < 100; ++i) deep += R"({"a":)";
  deep += "1" + std::string(100, '}');
  auto refused = protojson::Read(deep, *item, presence);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text.rfind("json: ", 0), 0u) << refused.error().text;
  // The text must stay short whatever the input was, so that it can be logged.
  EXPECT_LT(refused.error().text.size(), 120u);

  const std::string big(10 << 20, 'x');
  auto server = New("common.GameServer");
  // Two strings of 10 MiB each: one goes into a field, the other sits under an unknown name and is
  // passed over.
  ASSERT_TRUE(protojson::Read(R"({"serverName":")" + big + R"(","other":")" + big + "\"}", *server, presence));
  // 30 is the length of {"serverID":0,"serverName":""}, the output without the big string.
  EXPECT_EQ(protojson::Write(*server, presence).size(), big.size() + 30);
  auto wrong = protojson::Read(R"({"serverID":")" + big + "\"}", *server, presence);
  ASSERT_FALSE(wrong);
  // The error names the field and what was expected, and leaves out the value, here 10 MiB long.
  EXPECT_EQ(wrong.error().text, "serverID: expected an integer");
  auto long_key = protojson::Read(R"({"Items":{")" + big + R"(":1}})", *New("gm.GmRoleItemInfo"), presence);
  ASSERT_FALSE(long_key);
  // A map key is part of the error's path, so a long one has to be cut. The failure message is cut
  // as well, to keep a broken run readable.
  EXPECT_LT(long_key.error().text.size(), 100u) << long_key.error().text.substr(0, 200);
}

}  // namespace
