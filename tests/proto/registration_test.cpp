/*
 * Checks the protobuf descriptors that proto::RegisterAll puts into the process-wide generated
 * pool against tables written out by hand. Each test registers first and then looks types up by
 * name, through the pool or through the proto lookup functions, so tests can run alone or in any
 * order. The table of files is shared: its order is also the expected build order, and its counts
 * are also summed into totals. Later tests cover enum texts, repeated registration and the gzip
 * form of the descriptors.
 */
#include "proto/registration.h"

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/error.pb.h"
#include "gm/gm.pb.h"
#include "intermsgtype.pb.h"
#include "msgtype.pb.h"

namespace {

namespace pb = google::protobuf;

// A failed ASSERT in a helper returns only from the helper, so the calling test is marked as
// failed but still goes on. Calling this again after a successful registration is expected to
// succeed.
void Register() {
  auto registered = proto::RegisterAll();
  ASSERT_TRUE(registered) << registered.error().text;
}

const pb::DescriptorPool& Pool() { return *pb::DescriptorPool::generated_pool(); }

// The counts cover what is declared at the top level of a file, except map_entries, which counts
// the nested messages that protobuf creates for map fields.
struct FileCounts {
  std::string path;
  std::string package;
  std::vector<std::string> imports;
  int messages, map_entries, enums, enum_values, fields;
};

// The nine files as they were written, in registration order.
const std::vector<FileCounts> kFiles = {
    {"intercommon.proto", "msg", {}, 2, 0, 0, 0, 6},
    {"intermsgtype.proto", "intermsg", {}, 0, 0, 2, 14, 0},
    {"intermonitor.proto", "intermsg", {"intermsgtype.proto"}, 2, 0, 0, 0, 3},
    {"msgtype.proto", "msg", {}, 0, 0, 8, 199, 0},
    {"msg.proto", "msg", {"msgtype.proto"}, 125, 0, 0, 0, 255},
    {"intermsg.proto", "msg", {"intermsgtype.proto", "msgtype.proto", "msg.proto"}, 9, 0, 0, 0, 27},
    {"common/common.proto", "common", {}, 176, 103, 8, 39, 1035},
    {"common/error.proto", "common", {}, 1, 0, 1, 634, 2},
    {"gm/gm.proto", "gm", {"common/error.proto"}, 15, 4, 0, 0, 55},
};

// Takes the same figures from a live descriptor. A map field adds one to fields, but the key and
// value inside its entry type are not added. For gm.GmRoleItemInfo that makes one field and one
// map entry.
FileCounts Count(const pb::FileDescriptor& file) {
  FileCounts c{file.name(), file.package(), {}, file.message_type_count(), 0, file.enum_type_count(), 0, 0};
  for (int i = 0; i < file.dependency_count(); ++i) c.imports.push_back(file.dependency(i)->name());
  for (int i = 0; i < file.enum_type_count(); ++i) c.enum_values += file.enum_type(i)->value_count();
  for (int i = 0; i < file.message_type_count(); ++i) {
    const auto* type = file.message_type(i);
    c.fields += type->field_count();
    // map_entry() is a bool, so it adds 1 for a map's entry type and 0 for an ordinary nested
    // message.
    for (int j = 0; j < type->nested_type_count(); ++j) c.map_entries += type->nested_type(j)->options().map_entry();
  }
  return c;
}

TEST(ProtoRegistration, EachFileHoldsWhatItWasWrittenWith) {
  Register();
  int messages = 0, map_entries = 0, enums = 0;
  for (const auto& want : kFiles) {
    SCOPED_TRACE(want.path);
    const auto* file = Pool().FindFileByName(want.path);
    // An assertion, not an expectation, since the pointer is dereferenced just below.
    ASSERT_NE(file, nullptr);
    const auto got = Count(*file);
    EXPECT_EQ(got.package, want.package);
    EXPECT_EQ(got.imports, want.imports);
    EXPECT_EQ(got.messages, want.messages);
    EXPECT_EQ(got.map_entries, want.map_entries);
    EXPECT_EQ(got.enums, want.enums);
    EXPECT_EQ(got.enum_values, want.enum_values);
    EXPECT_EQ(got.fields, want.fields);
    messages += got.messages, map_entries += got.map_entries, enums += got.enums;
  }
  // The totals are the column sums of the table: 2 + 2 + 125 + 9 + 176 + 1 + 15 = 330 messages,
  // 103 + 4 = 107 map entries and 2 + 8 + 8 + 1 = 19 enums.
  EXPECT_EQ(messages, 330);
  EXPECT_EQ(map_entries, 107);
  EXPECT_EQ(enums, 19);
  // The registry's own count is messages plus enums, 349. The 107 map entry types are left out of
  // it.
  EXPECT_EQ(proto::TypeCount(), 330u + 19u);
}

// No service, extension, oneof, optional scalar or option anywhere; JSON
// names are the field names; the only nested messages are map entries.
TEST(ProtoRegistration, FilesCarryPlainProto3Only) {
  Register();
  for (const auto& want : kFiles) {
    const auto* file = Pool().FindFileByName(want.path);
    ASSERT_NE(file, nullptr);
    // The descriptor is copied back into its message form because that form tells an absent option
    // or default from one that is set.
    pb::FileDescriptorProto raw;
    file->CopyTo(&raw);
    EXPECT_EQ(raw.syntax(), "proto3") << want.path;
    EXPECT_FALSE(raw.has_options()) << want.path;
    EXPECT_EQ(raw.service_size(), 0) << want.path;
    EXPECT_EQ(raw.extension_size(), 0) << want.path;
    for (const auto& message : raw.message_type()) {
      // An optional scalar in proto3 is stored as a field in a oneof of its own, so this check
      // would catch one too, besides the flag tested on the field.
      EXPECT_EQ(message.oneof_decl_size(), 0) << message.name();
      EXPECT_EQ(message.enum_type_size(), 0) << message.name();
      EXPECT_FALSE(message.has_options()) << message.name();
      for (const auto& nested : message.nested_type()) EXPECT_TRUE(nested.options().map_entry()) << nested.name();
      for (const auto& field : message.field()) {
        EXPECT_FALSE(field.has_options()) << message.name() << "." << field.name();
        EXPECT_FALSE(field.has_default_value()) << message.name() << "." << field.name();
        EXPECT_FALSE(field.proto3_optional()) << message.name() << "." << field.name();
      }
    }
    for (int i = 0; i < file->message_type_count(); ++i)
      for (int j = 0; j < file->message_type(i)->field_count(); ++j) {
        const auto* field = file->message_type(i)->field(j);
        // Without an explicit JSON name protobuf derives one by dropping underscores and
        // capitalising the letter after each, so role_id would become roleId and fail here. Names
        // such as NoticeID come through unchanged.
        EXPECT_EQ(field->json_name(), field->name()) << field->full_name();
      }
  }
}

// Writes a field's type the way a .proto file would, so the tables can hold plain text: "int32",
// "repeated int32", "common.Error" or "map<int64, int64>".
std::string TypeText(const pb::FieldDescriptor& field) {
  // A message or enum field gives the full name of its type, package included. The two pointers
  // are null for other kinds, which fall through to the scalar's name.
  auto single = [](const pb::FieldDescriptor& f) -> std::string {
    if (f.message_type()) return f.message_type()->full_name();
    if (f.enum_type()) return f.enum_type()->full_name();
    return f.type_name();
  };
  // Maps have to be tested first. A map field also counts as repeated, with its entry type as the
  // message type, so gm.GmRoleItemInfo's Items would otherwise read "repeated
  // gm.GmRoleItemInfo.ItemsEntry".
  if (field.is_map())
    return "map<" + single(*field.message_type()->map_key()) + ", " + single(*field.message_type()->map_value()) + ">";
  return (field.is_repeated() ? "repeated " : "") + single(field);
}

struct FieldRow {
  int number;
  std::string name;
  std::string type;
};

TEST(ProtoRegistration, MessagesOfGmAndIntercommonFieldByField) {
  Register();
  // Both the messages and the rows within them stand in declaration order, since they are compared
  // by index. A new field or message in either file has to be added here at the same position.
  const std::vector<std::pair<std::string, std::vector<FieldRow>>> kMessages = {
      {"gm.RegisterModuleReq",
       {{1, "moduleID", "int32"}, {2, "moduleType", "int32"}, {3, "servers", "repeated int32"}}},
      {"gm.RegisterModuleRes", {{1, "error", "common.Error"}}},
      {"gm.GameNoticeGetReq", {}},
      {"gm.GameNoticeGetRes", {{1, "Infos", "repeated gm.GmGameNoticeInfo"}}},
      {"gm.GameNoticeChangeReq", {{1, "Infos", "repeated gm.GmGameNoticeInfo"}}},
      {"gm.GameNoticeChangeRes", {{1, "error", "common.Error"}}},
      {"gm.GmGameNoticeInfo",
       {{1, "NoticeID", "int64"},
        {2, "OperateType", "int32"},
        {3, "StartTime", "int64"},
        {4, "EndTime", "int64"},
        {5, "NoticeType", "int32"},
        {6, "TagType", "int32"},
        {7, "ServerIDs", "repeated int64"},
        {8, "NoticeTitle", "string"},
        {9, "NoticeContent", "string"},
        {10, "NoticePic", "string"},
        {11, "New", "int32"},
        {12, "Top", "int32"},
        {13, "Hot", "int32"},
        {14, "Status", "int32"}}},
      {"gm.SysMarqueeS2S", {{1, "AboutServerIDs", "repeated int32"}}},
      {"gm.SystemMailS2S", {{1, "ServerIDs", "repeated int32"}}},
      {"gm.GetRoleAllInfoS2S",
       {{1, "TargetServer", "int32"},
        {2, "TargetRole", "uint64"},
        {3, "Base", "gm.GmRoleBaseInfo"},
        {4, "Item", "gm.GmRoleItemInfo"},
        {5, "Dungeon", "gm.GmRolePVEInfo"},
        {6, "Ranks", "gm.GmRoleRankInfo"}}},
      {"gm.GmRoleBaseInfo",
       {{1, "NickName", "string"},
        {2, "RoleID", "uint64"},
        {3, "UserID", "int64"},
        {4, "RoleLv", "int32"},
        {5, "CreateTime", "int64"},
        {6, "LastOfflineTime", "int64"},
        {7, "MaxPower", "int64"},
        {8, "VIPLv", "int32"},
        {9, "Recharge", "int64"},
        {10, "DailyRecharge", "int64"},
        {11, "ServerID", "int32"}}},
      {"gm.GmRoleItemInfo", {{1, "Items", "map<int64, int64>"}}},
      {"gm.GmRolePVEInfo",
       {{1, "MainDungeon", "int64"},
        {2, "TrialTower", "map<int64, int64>"},
        {3, "TrialDungeon", "map<int64, int64>"},
        {4, "SingleChainDungeon", "int64"},
        {5, "TeamChainDungeon", "int64"},
        {6, "ConquerCityDungeon", "int64"},
        {7, "ConquerWorldDungeon", "int64"}}},
      {"gm.GmRoleRankInfo", {{1, "Infos", "map<int64, gm.GmRoleSingleRankInfo>"}}},
      {"gm.GmRoleSingleRankInfo",
       {{1, "RankID", "int64"},
        {2, "RankType", "int64"},
        {3, "RankOrder", "int32"},
        {4, "Level", "int32"},
        {5, "Score", "int64"},
        {6, "GroupID", "int32"}}},
      {"msg.RequestCommonInterMsg", {{1, "ServerId", "int64"}, {2, "MsgId", "uint32"}, {3, "Data", "bytes"}}},
      {"msg.ResponseCommonInterMsg", {{1, "ServerId", "int64"}, {2, "MsgId", "uint32"}, {3, "Data", "bytes"}}},
  };
  // The names are sorted by file as they are found, so that each file's list can be compared with
  // the file as a whole further down.
  std::vector<std::string> gm_order, intercommon_order;
  for (const auto& [name, rows] : kMessages) {
    SCOPED_TRACE(name);
    const auto* type = Pool().FindMessageTypeByName(name);
    ASSERT_NE(type, nullptr);
    (type->file()->name() == "gm/gm.proto" ? gm_order : intercommon_order).push_back(name);
    // Stops on a different number of fields, so that the index below is valid for both the table
    // and the descriptor. An empty row list, as for gm.GameNoticeGetReq, demands a message with no
    // fields.
    ASSERT_EQ(type->field_count(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto* field = type->field(static_cast<int>(i));
      EXPECT_EQ(field->number(), rows[i].number);
      EXPECT_EQ(field->name(), rows[i].name);
      EXPECT_EQ(TypeText(*field), rows[i].type) << field->name();
    }
  }
  // The tables follow the files' own order.
  for (auto [path, order] : {std::pair{"gm/gm.proto", gm_order}, std::pair{"intercommon.proto", intercommon_order}}) {
    const auto* file = Pool().FindFileByName(path);
    // Equal sizes together with equal names at each index mean that no message of the file is
    // absent from the table.
    ASSERT_EQ(file->message_type_count(), static_cast<int>(order.size()));
    for (int i = 0; i < file->message_type_count(); ++i) EXPECT_EQ(file->message_type(i)->full_name(), order[i]);
  }
  // Protobuf names a map's entry type after the field plus "Entry" and nests it in the owning
  // message. Its first field is the key and its second the value.
  const auto* items = Pool().FindMessageTypeByName("gm.GmRoleItemInfo.ItemsEntry");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(TypeText(*items->field(0)), "int64");
  EXPECT_EQ(items->field(0)->name(), "key");
  EXPECT_EQ(items->field(1)->name(), "value");
}

// Numbers that a message leaves out belong to no field.
TEST(ProtoRegistration, FieldNumberGapsStayEmpty) {
  Register();
  // Numbers are listed in rising order because the last one is used below to find the field that
  // follows the gap.
  const std::vector<std::pair<std::string, std::vector<int>>> kGaps = {
      {"intermsg.InterResponseGetServerInfo", {2}},
      {"common.BattlefieldReport", {2, 3, 4, 5}},
      {"common.TeamUnitArray", {2, 3, 4, 5}},
      {"common.TeamInfo", {3, 4}},
      {"common.TeamIntactInfo", {3, 4}},
      {"common.ContestPersonInfo", {5, 7, 9}},
      {"common.ActivityUniqueInfo", {21, 26}},
      {"common.ChatMessage", {5, 8}},
      {"common.GroupChatChannel", {6}},
      {"common.RogueLiteHuoInfo", {5}},
      {"common.HeroGemInfo", {1}},
      {"common.SevenDayMainActivityInfo", {1}},
      {"common.PlayEnterLogoTime", {2}},
      {"common.HegemonyWarsUserInfo", {5, 6}},
      {"common.SingleCloudStageInfo", {7, 8}},
  };
  for (const auto& [name, numbers] : kGaps) {
    const auto* type = Pool().FindMessageTypeByName(name);
    ASSERT_NE(type, nullptr) << name;
    for (int n : numbers) EXPECT_EQ(type->FindFieldByNumber(n), nullptr) << name << " " << n;
    // The number after the last gap must be in use, which proves that the gap lies inside the
    // message and not past its end. For common.TeamUnitArray, 2 to 5 are empty and 6 is a field.
    EXPECT_NE(type->FindFieldByNumber(numbers.back() + 1), nullptr) << name;
  }
}

TEST(ProtoRegistration, FullNamesFindDeclarations) {
  Register();
  EXPECT_NE(Pool().FindMessageTypeByName("gm.GmRoleItemInfo.ItemsEntry"), nullptr);
  // The pool knows the map entry type but the registry does not offer it, in line with the type
  // count, which leaves such types out.
  EXPECT_EQ(proto::FindMessageType("gm.GmRoleItemInfo.ItemsEntry"), nullptr);

  // Enum values are named beside their type, not inside it: msg.ERR_NONE, not
  // msg.ErrCode.ERR_NONE. Two enums can both have ERR_NONE here because their packages differ.
  const auto* msg_none = Pool().FindEnumValueByName("msg.ERR_NONE");
  const auto* inter_none = Pool().FindEnumValueByName("intermsg.ERR_NONE");
  ASSERT_NE(msg_none, nullptr);
  ASSERT_NE(inter_none, nullptr);
  EXPECT_EQ(msg_none->type()->full_name(), "msg.ErrCode");
  EXPECT_EQ(inter_none->type()->full_name(), "intermsg.InterErrCode");

  const auto* no_error = Pool().FindEnumValueByName("common.Common_No_Error");
  ASSERT_NE(no_error, nullptr);
  EXPECT_EQ(no_error->number(), 0);
  // These comparisons are of addresses. The registry has to return the generated code's own
  // descriptors and default instances, not equal copies.
  EXPECT_EQ(proto::FindEnumType("common.ErrorCode"), ::common::ErrorCode_descriptor());
  const auto* error = proto::FindMessageType("common.Error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetDescriptor(), ::common::Error::descriptor());
  EXPECT_EQ(proto::FindMessageType("gm.GetRoleAllInfoS2S"), &gm::GetRoleAllInfoS2S::default_instance());
  EXPECT_EQ(proto::FindMessageType("gm.NoSuchType"), nullptr);
}

TEST(ProtoRegistration, ErrorCodesRunFromNoErrorToTheReportBlock) {
  Register();
  const auto* codes = ::common::ErrorCode_descriptor();
  // Must stop the test when it fails, as the last value is read by the fixed index 633.
  ASSERT_EQ(codes->value_count(), 634);
  EXPECT_EQ(codes->value(0)->name(), "Common_No_Error");
  EXPECT_EQ(codes->value(0)->number(), 0);
  EXPECT_EQ(codes->value(633)->name(), "ReportCommon_Report_Invaild_Error");
  EXPECT_EQ(codes->value(633)->number(), 600000);
  std::map<std::string, int> blocks;
  // Groups the codes by the part of the name before the first underscore, so LogicHero_Not_Exist
  // counts towards LogicHero.
  for (int i = 0; i < codes->value_count(); ++i)
    ++blocks[codes->value(i)->name().substr(0, codes->value(i)->name().find('_'))];
  // The size is checked before the lookup below, because operator[] on a map inserts a missing key
  // and would raise the count.
  EXPECT_EQ(blocks.size(), 57u);
  EXPECT_EQ(blocks["LogicHero"], 64);
}

TEST(ProtoRegistration, EnumStringNamesOrNumbers) {
  Register();
  struct Case {
    const pb::EnumDescriptor* type;
    int number;
    std::string text;
  };
  // A declared number gives its name and one without a name gives its decimal digits, negative
  // numbers included. The enum matters as well as the number: 11 is ID_ResponseClientHert in
  // msg.MsgId but has no name in intermsg.InterMsgId.
  const std::vector<Case> kCases = {
      {::common::ErrorCode_descriptor(), 302002, "LogicHero_Not_Exist"},
      {::common::ErrorCode_descriptor(), 302005, "302005"},
      {::common::ErrorCode_descriptor(), 346000, "346000"},
      {::common::ErrorCode_descriptor(), 600000, "ReportCommon_Report_Invaild_Error"},
      {intermsg::InterMsgId_descriptor(), 11, "11"},
      {msg::MsgId_descriptor(), 11, "ID_ResponseClientHert"},
      {Pool().FindEnumTypeByName("common.ChatMsgType"), 1, "1"},
      {Pool().FindEnumTypeByName("common.SportsPlayType"), 1204, "1204"},
      {Pool().FindEnumTypeByName("common.SportsPlayType"), -3, "-3"},
  };
  for (const auto& c : kCases) {
    // Types found through the pool by name are null when the name is missing, and the type is
    // dereferenced on the next line.
    ASSERT_NE(c.type, nullptr);
    EXPECT_EQ(proto::EnumString(*c.type, c.number), c.text) << c.type->full_name() << " " << c.number;
  }
  EXPECT_EQ(proto::EnumString(msg::ID_ResponseClientHert), "ID_ResponseClientHert");
  // Proto3 enums are open, so a value without a name can legally be held in the enum type. The
  // typed form must print it as digits, like the form taking a descriptor and a number.
  EXPECT_EQ(proto::EnumString(static_cast<::common::ErrorCode>(302005)), "302005");
}

TEST(ProtoRegistration, FilesAreBuiltImportsFirstInOrder) {
  Register();
  const auto log = proto::BuildLog();
  ASSERT_EQ(log.size(), kFiles.size());
  // Grows by one path per step, so at step i it holds just the files before i, and an import found
  // in it was built earlier.
  std::set<std::string> built;
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(std::string(log[i].path));
    EXPECT_EQ(log[i].path, kFiles[i].path);
    // The pool held exactly the files built before this one.
    EXPECT_EQ(log[i].loaded_before, static_cast<int>(i));
    for (const auto& import : kFiles[i].imports) EXPECT_TRUE(built.count(import)) << import;
    built.insert(std::string(log[i].path));
  }

  const auto types = proto::TypeCount();
  // Runs the setup of single files again after everything is registered. It must report success
  // and do nothing: the build log and the type count are compared below with their state before.
  for (auto setup :
       {proto::file_gm_gm_proto_init, proto::file_intermsg_proto_init, proto::file_intercommon_proto_init}) {
    auto again = setup();
    EXPECT_TRUE(again);
  }
  EXPECT_TRUE(proto::RegisterAll());
  EXPECT_EQ(proto::BuildLog().size(), kFiles.size());
  EXPECT_EQ(proto::TypeCount(), types);
}

// Unpacks a gzip text in memory for comparison. Failures are reported as expectations, and what
// was unpacked so far is still returned.
std::string Gunzip(std::string_view gzip) {
  // Zeroed because zlib reads the allocator and input pointers during init, where null stands for
  // its default allocator.
  z_stream stream{};
  // 15 is the largest window size, and adding 16 makes zlib accept only the gzip wrapper, not its
  // own zlib header.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  char buffer[16384];
  // zlib declares its input pointer without const but does not write through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  int status = Z_OK;
  // inflate returns Z_OK while there is more to do. The loop leaves on Z_STREAM_END, and also on
  // an error such as Z_BUF_ERROR when the input is cut short, so it cannot spin on bad data.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    // avail_out is the room left, so the difference is what this round wrote. The last round
    // usually fills only part of the buffer.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  EXPECT_EQ(status, Z_STREAM_END);
  return out;
}

std::string SerializedFile(const pb::FileDescriptor& file) {
  pb::FileDescriptorProto raw;
  file.CopyTo(&raw);
  return raw.SerializeAsString();
}

TEST(ProtoRegistration, LegacyDescriptorIsTheFileInGzipWithTheTypesPlace) {
  Register();
  // A path is the type's index among the declarations of its kind in the file. ErrCode is the last
  // of the eight enums in msgtype.proto, hence 7. Messages and enums are numbered apart, so both
  // common.ErrorCode and common.Error are at 0.
  const auto err_code = proto::EnumDescriptor(*msg::ErrCode_descriptor());
  EXPECT_EQ(err_code.path, std::vector<int>{7});
  const auto role = proto::Descriptor(*gm::GetRoleAllInfoS2S::descriptor());
  EXPECT_EQ(role.path, std::vector<int>{9});
  EXPECT_EQ(proto::EnumDescriptor(*::common::ErrorCode_descriptor()).path, std::vector<int>{0});
  EXPECT_EQ(proto::Descriptor(*::common::Error::descriptor()).path, std::vector<int>{0});
  EXPECT_EQ(proto::EnumDescriptor(*intermsg::InterErrCode_descriptor()).path, std::vector<int>{1});
  // A nested type adds a step: gm.GmRoleItemInfo is message 11 of its file, and its map entry is
  // nested type 0 within it.
  EXPECT_EQ(proto::Descriptor(*gm::GmRoleItemInfo::descriptor()->nested_type(0)).path, (std::vector<int>{11, 0}));

  ASSERT_GE(err_code.gzip.size(), 2u);
  // These two bytes open a gzip stream.
  EXPECT_EQ(err_code.gzip.substr(0, 2), "\x1f\x8b");
  const auto again = proto::EnumDescriptor(*msg::MsgId_descriptor());
  // Equal addresses, not just equal bytes: two types of one file must share a single compressed
  // buffer.
  EXPECT_EQ(again.gzip.data(), err_code.gzip.data());
  EXPECT_EQ(proto::file_msgtype_proto_rawDescGZIP(), err_code.gzip);
  EXPECT_EQ(proto::file_gm_gm_proto_rawDescGZIP(), role.gzip);

  // The comparison is made on the unpacked bytes, so it does not depend on the compression level
  // or on how the gzip header is filled in.
  EXPECT_EQ(Gunzip(err_code.gzip), SerializedFile(*msg::ErrCode_descriptor()->file()));
  EXPECT_EQ(Gunzip(role.gzip), SerializedFile(*gm::GetRoleAllInfoS2S::descriptor()->file()));
}

}  // namespace
