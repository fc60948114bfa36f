// Player accounts as the game side stores them in MongoDB (collection
// "account"), under the lower-cased field names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/record.h"

namespace app::admin::game::records {

using platform::record::field;

// Of the global database: which game server holds the account.
struct GlobalAccount {
  std::string UserId;
  int64_t AccountId = 0;
  std::string Nick;
  uint32_t Serverid = 0;
  uint32_t CreateTime = 0;
  uint32_t UpdateTime = 0;
  static constexpr auto kFields = std::tuple{
      field(&GlobalAccount::UserId, "UserId"),
      field(&GlobalAccount::AccountId, "AccountId"),
      field(&GlobalAccount::Nick, "Nick"),
      field(&GlobalAccount::Serverid, "Serverid"),
      field(&GlobalAccount::CreateTime, "CreateTime"),
      field(&GlobalAccount::UpdateTime, "UpdateTime"),
  };
};

// Of one game server's database.
struct Account {
  std::string UserId;
  int64_t AccountId = 0;
  std::string Nick;
  uint32_t Level = 0;
  std::string HeadImg;
  uint32_t MissionId = 0;
  uint32_t LoginTime = 0;    // Unix seconds
  std::string StrLoginTime;  // LoginTime at UTC+8, written by the console
  static constexpr auto kFields = std::tuple{
      field(&Account::UserId, "UserId", {.json = "userId"}),
      field(&Account::AccountId, "AccountId", {.json = "accountid"}),
      field(&Account::Nick, "Nick", {.json = "nick"}),
      field(&Account::Level, "Level", {.json = "level"}),
      field(&Account::HeadImg, "HeadImg", {.json = "headImg"}),
      field(&Account::MissionId, "MissionId", {.json = "missionId"}),
      field(&Account::LoginTime, "LoginTime", {.json = "loginTime"}),
      field(&Account::StrLoginTime, "StrLoginTime", {.json = "strLoginTime"}),
  };
};

}  // namespace app::admin::game::records
