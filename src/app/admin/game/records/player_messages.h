// What operators publish to the players: game notices, marquees and system
// mails, each a table of the game's shared MySQL database that the game
// servers read. JSON keys are the field names; so are the columns, unless a
// field names its own. Lists, maps and nested records live in their columns
// as JSON texts (kJsonText).
//
// Lists, maps and the localised texts are optional so that an absent value
// stays apart from an empty one: absent is JSON null and the text "null" in
// the table, an empty list stays [].
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json/record.h"

// The protocol's kind of a localisable text, declared only: its generated
// header (common/common.pb.h, which defines it with this underlying type,
// as it does every enumeration) is the protocol's whole message code, 2.7 MB
// that every unit holding these records would otherwise parse.
namespace common {
enum LocaleParamType : int;
}  // namespace common

namespace app::admin::game::records {

using platform::record::field;
using platform::record::kAutoIncrement;
using platform::record::kJsonText;
using platform::record::kKey;

// Row of "game_notice": the notice board shown in the game.
struct GameNotice {
  int64_t NoticeID = 0;  // given by the database on insert
  int64_t StartTime = 0;
  int64_t EndTime = 0;
  int32_t NoticeType = 0;
  int32_t TagType = 0;
  std::optional<std::vector<int32_t>> ServerIDs;
  std::string NoticeTitle;
  std::string NoticeContent;
  std::string NoticePic;
  int32_t New = 0;
  int32_t Top = 0;
  int32_t Hot = 0;
  int32_t Status = 0;
  static constexpr std::string_view kTable = "game_notice";
  static constexpr auto kFields = std::tuple{
      field(&GameNotice::NoticeID, "NoticeID", {.column = "NoticeID", .flags = kKey | kAutoIncrement}),
      field(&GameNotice::StartTime, "StartTime", {.column = "StartTime"}),
      field(&GameNotice::EndTime, "EndTime", {.column = "EndTime"}),
      field(&GameNotice::NoticeType, "NoticeType", {.column = "NoticeType"}),
      field(&GameNotice::TagType, "TagType", {.column = "TagType"}),
      field(&GameNotice::ServerIDs, "ServerIDs", {.column = "ServerIDs", .flags = kJsonText}),
      field(&GameNotice::NoticeTitle, "NoticeTitle", {.column = "NoticeTitle"}),
      field(&GameNotice::NoticeContent, "NoticeContent", {.column = "NoticeContent"}),
      field(&GameNotice::NoticePic, "NoticePic", {.column = "NoticePic"}),
      field(&GameNotice::New, "New", {.column = "New"}),
      field(&GameNotice::Top, "Top", {.column = "Top"}),
      field(&GameNotice::Hot, "Hot", {.column = "Hot"}),
      field(&GameNotice::Status, "Status", {.column = "Status"}),
  };
};

// Row of "sys_marquee": a scrolling message.
struct MarqueeInfo {
  int64_t MarqueeID = 0;   // given by the database on insert
  int64_t CreateTime = 0;  // Unix seconds when the console stored it
  int64_t Priority = 0;
  std::optional<std::vector<int32_t>> ServerIDs;
  std::optional<std::map<std::string, std::string>> MsgContent;  // language key to text
  int64_t StartTime = 0;
  int64_t EndTime = 0;
  int64_t DelayTime = 0;
  int32_t Status = 0;
  static constexpr std::string_view kTable = "sys_marquee";
  static constexpr auto kFields = std::tuple{
      field(&MarqueeInfo::MarqueeID, "MarqueeID", {.column = "MarqueeID", .flags = kKey | kAutoIncrement}),
      field(&MarqueeInfo::CreateTime, "CreateTime", {.column = "CreateTime"}),
      field(&MarqueeInfo::Priority, "Priority", {.column = "Priority"}),
      field(&MarqueeInfo::ServerIDs, "ServerIDs", {.column = "ServerIDs", .flags = kJsonText}),
      field(&MarqueeInfo::MsgContent, "MsgContent", {.column = "MsgContent", .flags = kJsonText}),
      field(&MarqueeInfo::StartTime, "StartTime", {.column = "StartTime"}),
      field(&MarqueeInfo::EndTime, "EndTime", {.column = "EndTime"}),
      field(&MarqueeInfo::DelayTime, "DelayTime", {.column = "DelayTime"}),
      field(&MarqueeInfo::Status, "Status", {.column = "Status"}),
  };
};

// A localisable text of a mail; the kind is written as its number.
struct LocaleParam {
  ::common::LocaleParamType ParamType{};  // ParamType_None
  std::string ParamString;
  static constexpr auto kFields = std::tuple{
      field(&LocaleParam::ParamType, "ParamType"),
      field(&LocaleParam::ParamString, "ParamString"),
  };
};

// An attachment of a mail.
struct Item {
  uint64_t ItemID = 0;
  int64_t ItemCount = 0;
  int32_t ItemType = 0;
  static constexpr auto kFields = std::tuple{
      field(&Item::ItemID, "ItemID"),
      field(&Item::ItemCount, "ItemCount"),
      field(&Item::ItemType, "ItemType"),
  };
};

// Row of "system_mail": a mail to the players of chosen servers.
struct ServerMail {
  int64_t MailID = 0;  // given by the database on insert
  std::optional<std::vector<int32_t>> ServerId;
  std::optional<std::vector<uint64_t>> RoleID;
  std::optional<LocaleParam> Title;
  std::optional<LocaleParam> SenderName;
  int64_t CreateTime = 0;  // as the console sent it
  std::optional<LocaleParam> Content;
  std::optional<std::vector<Item>> ItemAwards;
  std::string Administrator;  // the sending operator's user name
  static constexpr std::string_view kTable = "system_mail";
  static constexpr auto kFields = std::tuple{
      field(&ServerMail::MailID, "MailID", {.column = "MailID", .flags = kKey | kAutoIncrement}),
      field(&ServerMail::ServerId, "ServerId", {.column = "ServerID", .flags = kJsonText}),
      field(&ServerMail::RoleID, "RoleID", {.column = "RoleID", .flags = kJsonText}),
      field(&ServerMail::Title, "Title", {.column = "Title", .flags = kJsonText}),
      field(&ServerMail::SenderName, "SenderName", {.column = "SenderName", .flags = kJsonText}),
      field(&ServerMail::CreateTime, "CreateTime", {.column = "CreateTime"}),
      field(&ServerMail::Content, "Content", {.column = "Content", .flags = kJsonText}),
      field(&ServerMail::ItemAwards, "ItemAwards", {.column = "ItemAwards", .flags = kJsonText}),
      field(&ServerMail::Administrator, "Administrator", {.column = "Administrator", .flags = kJsonText}),
  };
};

// The marquee list's form (query string or URL-encoded body); no defaults.
struct SysGetMarqueeListReq {
  uint32_t PageIndex = 0;
  uint32_t PageSize = 0;
  std::vector<std::string> TimeRange;  // two day texts, or no time range
  static constexpr auto kFields = std::tuple{
      field(&SysGetMarqueeListReq::PageIndex, "PageIndex", {.json = "pageIndex"}),
      field(&SysGetMarqueeListReq::PageSize, "PageSize", {.json = "pageSize"}),
      field(&SysGetMarqueeListReq::TimeRange, "TimeRange", {.json = "timeRange[]"}),
  };
};

}  // namespace app::admin::game::records
