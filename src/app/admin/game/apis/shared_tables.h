// The handlers of the game's small shared tables (group "/game-server"):
// redeem codes, mute words and item names, one record per area. The lists
// answer data null when the table is empty; a failure is code 500 with its
// text.
#pragma once

#include "app/admin/game/areas/shared_tables.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct RedeemCodes {
  game::areas::RedeemCodes codes;

  // GET "/getRedeemCode": every RedeemCode of pool "Shared", "查询成功".
  void GetRedeemCode(platform::http::Context& c) const;
  // GET "/getRedeemCodeRecord": every RedeemCodeRecord, "查询成功".
  void GetRedeemCodeRecord(platform::http::Context& c) const;
};

struct MuteWords {
  game::areas::MuteWords words;

  // GET "/getMuteWords": every MuteWords, "查询成功".
  void GetMuteWords(platform::http::Context& c) const;
  // PUT "/addMuteWords" with {"MuteWords": text}: stores the text as sent;
  // data true, "发送成功"; a failure is code 500 with its text.
  void AddMuteWords(platform::http::Context& c) const;
  // PUT "/deleteMuteWords" with {"ID": n}: data true, "删除成功", or data
  // false, "未找到该记录"; no ID is HTTP 400 {"error":"缺少 ID"}, a failure
  // code 500 "删除失败".
  void DeleteMuteWords(platform::http::Context& c) const;
};

struct ItemNames {
  game::areas::ItemNames items;

  // GET "/getItemConfig": every ItemConfig of pool "Config" ([] for none),
  // "查询成功"; every failure is data null, "查询成功".
  void GetItemConfig(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
