// The handlers of the game operations' route group "/game-server". Each
// handler is a method of this record; the group's areas (the server
// registry, notices, marquees, mail, redeem codes, mute words, item names,
// roles) each define theirs in a source file of their own.
#pragma once

#include "platform/http/context.h"

namespace app::admin::apis {

struct SysStatics {
  // The game server registry (game/state/game_server_info.h).

  // GET "/getServerList": reloads the registry; data is an object from each
  // server id (decimal text, in text order) to its name, "查询成功".
  void GetServerList(platform::http::Context& c);
  // GET "/updateClientVersion?query=<version>": sets every server's client
  // version (no "query": the empty text); data null, "修改完成", or HTTP 400
  // {"error":"修改数据库失败"}.
  void UpdateClientVersion(platform::http::Context& c);
  // GET "/getServerListAllInfo": reloads the registry; data is the list of
  // every entry with its database and cache passwords blanked, "查询成功".
  void GetServerListAllInfo(platform::http::Context& c);
  // PUT "/updateServerStatus" with [server id, status]: status 3 or 4 only;
  // data null, "修改完成". HTTP 400 for a body that does not bind or does
  // not hold exactly two numbers ("无效的请求数据"), another status
  // ("暂时仅支持维护/开放") and a failed update ("修改数据库失败").
  void UpdateServerStatus(platform::http::Context& c);

  // Game notices (player_messages.cpp). The writes answer the success
  // message with the data function's flag, also when it is false, and then
  // post command 9.

  // GET "/listGameNotice": data is every notice (a failed read: null), "查询成功".
  void GetGameNotice(platform::http::Context& c);
  // PUT "/createGameNotice" with a GameNotice: data stored or not, "创建成功".
  void CreateGameNotice(platform::http::Context& c);
  // PUT "/delGameNotice" with [notice id, ...]: data removed or not, "移除成功".
  void DelGameNotice(platform::http::Context& c);
  // PUT "/updateGameNoticeStatus" with [id, new, top, hot, status, ...]:
  // "ID:<id> 状态变动成功" or "ID:<id> 状态变动失败" with the flag.
  void UpdateGameNoticeStatus(platform::http::Context& c);

  // Marquees (game_marquee.cpp). Failures are code 500 with the error's
  // text; a stored marquee or status change posts command 63010.

  // PUT "/listSysMarquee" with the form SysGetMarqueeListReq: a page of
  // marquees by id, the count of the whole table, "查询成功".
  void ListSysMarquee(platform::http::Context& c);
  // PUT "/addSysMarquee" with a MarqueeInfo, created now: data null, "发送成功".
  void AddSysMarquee(platform::http::Context& c);
  // PUT "/updSysMarquee" with [marquee id, status, ...]: data null, "更新成功";
  // HTTP 400 {"error":"该跑马灯服务器配置异常"} for a marquee without servers.
  void UpdSysMarquee(platform::http::Context& c);

  // System mail (player_messages.cpp).

  // PUT "/sendSystemMail" with a ServerMail from the caller: data stored or
  // not, "发送成功"; then command 63012 with the mail's servers.
  void SendSystemMail(platform::http::Context& c);
  // GET "/getSystemMail": data is every mail (none: null), "查询成功".
  void GetSystemMail(platform::http::Context& c);

  // Roles (game_role.cpp). Failures are code 500 with the error's text;
  // the bare-array routes refuse a body that does not bind or holds too few
  // numbers with HTTP 400 {"error":"无效的请求数据"}.

  // GET "/listGameRoleInfo" with the query SysGetRegistListReq: a page of
  // GameRoleInfo of the season database of serverID, by RoleID, each with
  // its rights flag, the count of all the server's roles, "查询成功". No
  // serverID, or a server without a season database, is HTTP 400
  // {"error":"无效的请求数据"}.
  void GetGameRoleInfo(platform::http::Context& c);
  // PUT "/setGameRoleRights" with [role id, rights]: stores the flag (0
  // deletes it); data null, "处理成功".
  void SetGameRoleRights(platform::http::Context& c);
  // PUT "/getGameRoleDetailInfo" with [server id, role id, force]: the
  // snapshot the game server stored; when there is none or force is 1,
  // command 63014 goes first and the key is read again a second later.
  // Still none: HTTP 400 {"error":"目标用户不存在"}.
  void GetGameRoleDetailInfo(platform::http::Context& c);

  // The item log of a role (game_role_log.cpp).

  // PUT "/getRoleLog" with a GetRoleLogReq: data {"list": entries or null,
  // "total": documents of the role's filter}, "查询成功"; a body that does not
  // bind is code 400 "请求参数错误", a failed look-up code 500 "获取角色日志失败".
  void GetRoleLog(platform::http::Context& c);

  // The LTV matrix (game_ltv.cpp).

  // GET "/getLTVData": data {"list": every row in stored order or null,
  // "total": the documents counted}, "查询成功"; a failed read is code 500
  // "获取 LTV 数据失败".
  void GetLTVData(platform::http::Context& c);

  // The game's small shared tables (game_statics.cpp). The lists answer
  // data null when the table is empty; a failure is code 500 with its text.

  // GET "/getItemConfig": every ItemConfig of pool "Config" ([] for none),
  // "查询成功"; every failure is data null, "查询成功".
  void GetItemConfig(platform::http::Context& c);
  // GET "/getRedeemCode": every RedeemCode of pool "Shared", "查询成功".
  void GetRedeemCode(platform::http::Context& c);
  // GET "/getRedeemCodeRecord": every RedeemCodeRecord, "查询成功".
  void GetRedeemCodeRecord(platform::http::Context& c);
  // GET "/getMuteWords": every MuteWords, "查询成功".
  void GetMuteWords(platform::http::Context& c);
  // PUT "/addMuteWords" with {"MuteWords": text}: stores the text as sent;
  // data true, "发送成功"; a failure is code 500 with its text.
  void AddMuteWords(platform::http::Context& c);
  // PUT "/deleteMuteWords" with {"ID": n}: data true, "删除成功", or data
  // false, "未找到该记录"; no ID is HTTP 400 {"error":"缺少 ID"}, a failure
  // code 500 "删除失败".
  void DeleteMuteWords(platform::http::Context& c);

  // The login figures of the group "/sys-statics" (login_statics.cpp).

  // GET "/dau": a point per day of the current month and one for the first
  // day of the next, "查询成功".
  void GetDau(platform::http::Context& c);
  // GET "/rention?query=<first day>,<last day>" (none: the last 7 days and
  // today): the retention rows, "查询成功". Code 500 "invalide date" for other
  // than two days or an end before the start, "查询时间超过3个月" for more
  // than 90 days, the parser's text for a day that does not read.
  void GetRention(platform::http::Context& c);

  // User actions of the group "/sys-statics" (sys_statics_actions.cpp):
  // "query" is "<first day>,<last day>" (none: today); data is the list of
  // the days' records (null when none), "查询成功"; a "query" without ","
  // is code 500 kNeedFirstAndLastDay.

  // GET "/listUserAction": per account and day, its actions as texts.
  void GetUserAction(platform::http::Context& c);
  // GET "/listUserActionStatics": per day, the accounts per action column.
  void GetUserActionStatics(platform::http::Context& c);
};

}  // namespace app::admin::apis
