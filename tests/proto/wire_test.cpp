// The wire form of a few schema shapes, as the runtime lays them out for the
// types as written: empty messages, packed lists, 32-bit floats, enumeration
// numbers without a name.
#include <gtest/gtest.h>

#include <string>

#include "common/common.pb.h"
#include "msg.pb.h"
#include "proto/registration.h"

namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Taking the bytes as unsigned keeps c >> 4 within 0 to 15: 0xac gives 10 and 12, so "ac", where
  // a signed char could give a negative index.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4], out += kDigits[c & 15];
  }
  return out;
}

TEST(WireForm, SchemaShapes) {
  ASSERT_TRUE(proto::RegisterAll());
  EXPECT_EQ(msg::RequestLogout().SerializeAsString(), "");
  EXPECT_EQ(msg::RequestBatchGetMailReward().SerializeAsString(), "");

  msg::ResponseLogin login;
  EXPECT_EQ(login.SerializeAsString(), "");
  ASSERT_TRUE(login.ParseFromString(""));
  EXPECT_EQ(login.result(), msg::ERR_NONE);
  EXPECT_FALSE(login.has_info());
  EXPECT_FALSE(login.has_apinfo());

  msg::NotifyResetData reset;
  reset.add_datatype(msg::Reset_Daily_Data);
  reset.add_datatype(msg::Reset_Weekly_Data);
  // Tag 0a is field 1 with a length (1 << 3 | 2); both numbers follow as one-byte varints under
  // that single tag.
  EXPECT_EQ(Hex(reset.SerializeAsString()), "0a 02 00 01");

  msg::RDAccessoryData accessory;
  accessory.set_rarityfactor(1.0f);
  // Tag 25 is field 4 as four fixed bytes (4 << 3 | 5), and 1.0f is 0x3f800000, low byte first.
  EXPECT_EQ(Hex(accessory.SerializeAsString()), "25 00 00 80 3f");

  msg::Mail mail;
  mail.set_status(msg::Mail_Not_Read);
  // A field holding its default value takes no bytes, even after being set.
  EXPECT_EQ(mail.SerializeAsString(), "");

  msg::Team team;
  team.add_supportshipids(1);
  team.add_supportshipids(300);
  // 300 is 2 * 128 + 44, so it takes two varint bytes, 44 with the continuation bit (ac) and then
  // 02; the length is 3 for two ids.
  EXPECT_EQ(Hex(team.SerializeAsString()), "22 03 01 ac 02");

  ::common::ChatMessage chat;
  chat.set_msgtype(static_cast<::common::ChatMsgType>(1));
  ::common::ChatMessage back;
  ASSERT_TRUE(back.ParseFromString(chat.SerializeAsString()));
  EXPECT_EQ(static_cast<int>(back.msgtype()), 1);
  EXPECT_EQ(proto::EnumString(back.msgtype()), "1");
}

}  // namespace
