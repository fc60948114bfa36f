// The game tables' records as statements, values and JSON bodies.
#include <gtest/gtest.h>

#include "app/admin/game/apis/game_request.h"
#include "app/admin/game/dao/table/tables.h"
#include "app/admin/game/records/player_messages.h"
#include "common/common.pb.h"

namespace {

namespace gt = app::admin::game::dao::table;
using app::admin::game::apis::BindJsonRecord;
using app::admin::game::apis::NullBody;
using app::admin::game::records::GameNotice;
using app::admin::game::records::MarqueeInfo;
using app::admin::game::records::ServerMail;
using platform::sql::Value;

platform::http::Context PutContext(std::string body) {
  return platform::http::Context(
      platform::http::Request{.method = "PUT", .target = "/api/v1/game-server/x", .body = std::move(body)});
}

TEST(GameTable, StatementsNameTheColumnsInTheRecordsOrder) {
  EXPECT_EQ(gt::SelectSql<ServerMail>(),
            "SELECT `MailID`, `ServerID`, `RoleID`, `Title`, `SenderName`, `CreateTime`, `Content`, `ItemAwards`, "
            "`Administrator` FROM `system_mail`");
  EXPECT_EQ(gt::InsertSql<MarqueeInfo>(),
            "INSERT INTO `sys_marquee` (`CreateTime`, `Priority`, `ServerIDs`, `MsgContent`, `StartTime`, `EndTime`, "
            "`DelayTime`, `Status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  EXPECT_EQ(gt::InsertSql<GameNotice>(),
            "INSERT INTO `game_notice` (`StartTime`, `EndTime`, `NoticeType`, `TagType`, `ServerIDs`, `NoticeTitle`, "
            "`NoticeContent`, `NoticePic`, `New`, `Top`, `Hot`, `Status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

TEST(GameTable, JsonColumnsKeepAbsentApartFromEmpty) {
  auto mail = BindJsonRecord<ServerMail>(
      PutContext(R"({"serverid":[],"RoleID":[18446744073709551615],"Title":{"ParamType":2,"ParamString":"t"},)"
                 R"("Content":null,"CreateTime":-1,"Administrator":"x"})"),
      NullBody::kRefused);
  ASSERT_TRUE(mail) << mail.error().text;
  mail->Administrator = "admin";
  EXPECT_EQ(gt::InsertValues(*mail),
            (std::vector<Value>{std::string("[]"), std::string("[18446744073709551615]"),
                                std::string(R"({"ParamType":2,"ParamString":"t"})"), std::string("null"), int64_t{-1},
                                std::string("null"), std::string("null"), std::string(R"("admin")")}));
}

TEST(GameTable, BodiesBindStrictly) {
  struct Case {
    std::string body;
    bool binds;
  } cases[] = {
      {R"({"Status":1,"ServerIDs":[1,2]})", true},
      {R"({"MsgContent":{"en":"a"}})", true},
      {"null", false},
      {"", false},
      {"[]", false},
      {"abc", false},
      {R"({"Status":"1"})", false},
      {R"({"Status":1.5})", false},
      {R"({"Status":2147483648})", false},
      {R"({"ServerIDs":[1,"2"]})", false},
      {R"({"MsgContent":{"en":1}})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BindJsonRecord<MarqueeInfo>(PutContext(c.body), NullBody::kRefused).has_value(), c.binds) << c.body;
  EXPECT_TRUE(BindJsonRecord<MarqueeInfo>(PutContext("null"), NullBody::kEmptyRecord));
}

TEST(GameTable, DecodingATextThatDoesNotReadLeavesTheFieldEmptyOrDropsTheRow) {
  ServerMail mail;
  std::vector<std::string> faults;
  const bool kept = gt::DecodeJsonColumns(std::vector<std::string>{"[1]", "x", "x{", "null", "", "[]", "\"a\""}, mail,
                                          [&](std::string_view name, const std::string&) {
                                            faults.emplace_back(name);
                                            return true;
                                          });
  EXPECT_TRUE(kept);
  EXPECT_EQ(faults, (std::vector<std::string>{"RoleID", "Title", "Content"}));
  EXPECT_EQ(mail.ServerId, (std::vector<int32_t>{1}));
  EXPECT_EQ(mail.RoleID, std::vector<uint64_t>{});
  ASSERT_TRUE(mail.Title);
  EXPECT_EQ(mail.Title->ParamType, common::ParamType_None);
  EXPECT_FALSE(mail.SenderName);
  EXPECT_EQ(mail.Administrator, "a");

  GameNotice notice;
  EXPECT_FALSE(gt::DecodeJsonColumns(std::vector<std::string>{""}, notice, [](auto, const auto&) { return false; }));
}

}  // namespace
