// The handlers of the player accounts (group "/sys-user-data"): the
// accounts of the game's MySQL pool "User" and the two flags per account
// that the console keeps in the game's Redis pool "User".
#pragma once

#include "app/admin/game/areas/game_accounts.h"
#include "platform/http/context.h"

namespace app::admin::game::apis {

struct GameAccounts {
  game::areas::GameAccounts accounts;

  // Failures are code 500 with the error's text; the bare-array routes
  // refuse a body that does not bind or holds fewer than two numbers with
  // HTTP 400 {"error":"无效的请求数据"}.

  // GET "/listRegist" with the query SysGetRegistListReq: a page of
  // SysRegisterData by UID (none: null) with the white-list flag and the
  // linked account, the count of every account, "查询成功". timeRange[]
  // with two days keeps the accounts created from the first midnight
  // through the second.
  void ListRegist(platform::http::Context& c) const;
  // PUT "/setUserRights" with [UID, flag]: stores the white-list flag (0
  // deletes it); data null, "处理成功".
  void SetUserRights(platform::http::Context& c) const;
  // PUT "/setUserRob" with [UID, linked UID]: links the account and the
  // linked one back to it; 0 unlinks, deleting the back key of the account
  // linked before (of 0 when there was none) and then the link. Data null,
  // "处理成功".
  void SetUserRob(platform::http::Context& c) const;
};

}  // namespace app::admin::game::apis
