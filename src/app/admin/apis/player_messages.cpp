// Game notices and system mail: the data functions and their handlers.
#include "app/admin/apis/player_messages.h"

#include <string>
#include <string_view>

#include "app/admin/apis/game_master.h"
#include "app/admin/apis/game_request.h"
#include "app/admin/apis/sys_statics.h"
#include "app/admin/game/dao/table/tables.h"
#include "app/admin/game/state/state.h"
#include "common/api/api.h"
#include "common/middleware/auth/claims.h"
#include "platform/log/simple.h"

namespace app::admin::apis {

namespace table = game::dao::table;

namespace log = platform::log::simple;
namespace rec = platform::record;
using platform::sql::Row;

namespace {

// Logs a failed connection here, so callers need only turn it into their own failure value.
std::expected<server_tool::GameDB, std::string> shared_pool() {
  auto db = game::Current().pools.dbPoolManager.GetConn("Shared");
  if (!db) log::Error("[Error]serverTool.GetDBPoolManager().GetConn(Shared) err=" + db.error());
  return db;
}

}  // namespace

// ------------------------------------------------------------ notices

std::optional<std::vector<GameNotice>> GetGameNotice() {
  auto db = shared_pool();
  if (!db) return std::nullopt;
  // A notice that names no servers reaches nobody: it is left out.
  const table::RowFaults faults{
      .scan = [](const std::string& error) { log::Error("[Error]scan game_notice err=" + error); },
      .decode =
          [](std::string_view name, const std::string& error) {
            log::Error("[Error]json.Unmarshal " + std::string(name) + " err=" + error);
            return false;
          }};
  // The fault callbacks deal with single rows, while an error result means the read as a whole
  // failed. A table without rows gives an empty list, which keeps nullopt for failure.
  auto notices = table::ReadRecords<GameNotice>(**db, table::SelectAll<GameNotice>(), faults, platform::log::Default());
  if (!notices) {
    log::Error("[Error]query game_notice err=" + notices.error().message);
    return std::nullopt;
  }
  return std::move(*notices);
}

bool AddGameNotice(const GameNotice& notice) {
  auto db = shared_pool();
  if (!db) return false;
  if (auto done = (*db)->Exec(table::Insert(notice)); !done) {
    log::Error("[Error]AddGameNotice INSERT err=" + done.error().message);
    return false;
  }
  return true;
}

bool delGameNotice(const std::vector<int64_t>& ids) {
  auto db = shared_pool();
  if (!db) return false;
  // Leaves before a DELETE is built from an empty id list.
  if (ids.empty()) return false;
  auto deleted = (*db)->Exec(table::DeleteNotices(ids));
  if (!deleted) {
    log::Error("[Error]delGameNotice DELETE err=" + deleted.error().message);
    return false;
  }
  // The log is the only place the count appears: deleting ids that match nothing prints 0 and
  // still returns true.
  log::Print("成功删除 " + std::to_string(*deleted) + " 条记录");
  return true;
}

bool UpdGameNoticeStatus(int64_t id, int64_t is_new, int64_t top, int64_t hot, int64_t status) {
  auto db = shared_pool();
  if (!db) return false;
  // All four marks are written together, so a caller changing one must also pass the current
  // values of the others.
  if (auto done = (*db)->Exec(table::SetNoticeMarks(id, is_new, top, hot, status)); !done) {
    log::Error("[Error]UpdGameNoticeStatus UPDATE err=" + done.error().message);
    return false;
  }
  return true;
}

void SysStatics::GetGameNotice(platform::http::Context& c) {
  common::api::Api e(c);
  // The apis:: qualifier is needed: inside this member the bare name would find the handler
  // itself, not the data function.
  auto notices = apis::GetGameNotice();
  // A failed read is still answered as a success, with null as its data.
  e.OK(notices ? rec::to_json(*notices) : boost::json::value(nullptr), "查询成功");
}

void SysStatics::CreateGameNotice(platform::http::Context& c) {
  common::api::Api e(c);
  auto notice = BindJsonRecord<GameNotice>(c, NullBody::kRefused);
  if (!notice) return AbortBadRequest(c, kInvalidRequestData);
  // The flag travels as the data, so a failed insert shows as false under the success text. The
  // game side is told to reload in either case.
  e.OK(AddGameNotice(*notice), "创建成功");
  TriggerRemoteGameMasterLoadGameNotice();
}

void SysStatics::DelGameNotice(platform::http::Context& c) {
  common::api::Api e(c);
  auto ids = BindIntArray<int64_t>(c);
  if (!ids) return AbortBadRequest(c, kInvalidRequestData);
  // An empty array passes the bind check and is answered with false, since the data function
  // refuses it.
  e.OK(delGameNotice(*ids), "移除成功");
  TriggerRemoteGameMasterLoadGameNotice();
}

void SysStatics::UpdateGameNoticeStatus(platform::http::Context& c) {
  common::api::Api e(c);
  // [NoticeID, New, Top, Hot, Status]; numbers beyond these are ignored.
  auto marks = BindIntArray<int64_t>(c);
  // The size is checked before indexing. [7, 1, 0, 0, 1] sets notice 7 to New 1, Top 0, Hot 0 and
  // Status 1.
  if (!marks || marks->size() < 5) return AbortBadRequest(c, kInvalidRequestData);
  const auto& m = *marks;
  const bool changed = UpdGameNoticeStatus(m[0], m[1], m[2], m[3], m[4]);
  // Here the text follows the flag as well, unlike in create and delete. An id that matches no row
  // still reads as changed.
  e.OK(changed, "ID:" + std::to_string(m[0]) + (changed ? " 状态变动成功" : " 状态变动失败"));
  TriggerRemoteGameMasterLoadGameNotice();
}

// ------------------------------------------------------------ system mail

bool SendSystemMail(const ServerMail& mail, const platform::http::Context& c) {
  auto db = shared_pool();
  if (!db) return false;
  // The mail is copied because the parameter is const and its Administrator is replaced: a name
  // sent in the body is not what gets stored.
  ServerMail stored = mail;
  stored.Administrator = common::middleware::GetUserName(c);
  if (auto done = (*db)->Exec(table::Insert(stored)); !done) {
    log::Error("[Error]SendSystemMail INSERT err=" + done.error().message);
    return false;
  }
  return true;
}

void SysStatics::SendSystemMail(platform::http::Context& c) {
  common::api::Api e(c);
  auto mail = BindJsonRecord<ServerMail>(c, NullBody::kRefused);
  if (!mail) return AbortBadRequest(c, kInvalidRequestData);
  e.OK(apis::SendSystemMail(*mail, c), "发送成功");
  // The game side is told even of a mail that was not stored.
  TriggerRemoteGameMasterSendSystemMail(mail->ServerId);
}

void SysStatics::GetSystemMail(platform::http::Context& c) {
  common::api::Api e(c);
  auto db = shared_pool();
  // Unlike the notice list, a failure here is answered with code 500 and its text, not with null
  // under a success message.
  if (!db) return e.Error(500, db.error());
  // A mail stays listed whatever its texts hold: an unreadable one shows empty.
  const table::RowFaults faults{.scan = [](const std::string& error) { log::Error("[Error]scan row err=" + error); },
                                .decode =
                                    [](std::string_view name, const std::string& error) {
                                      log::Error("unmarshal " + std::string(name) + " failed: " + error);
                                      return true;
                                    }};
  // With json_required a NULL in a JSON column is a scan fault, which drops the row. A text that
  // is present but does not decode goes to the decode callback, whose true keeps the mail.
  auto mails = table::ReadRecords<ServerMail>(**db, table::SelectAll<ServerMail>(), faults, platform::log::Default(),
                                              {.json_required = true});
  if (!mails) {
    log::Error("[Error]scan system_mail err=" + mails.error().message);
    return e.Error(500, mails.error().message);
  }
  e.OK(platform::record::list_or_null(*mails), "查询成功");
}

}  // namespace app::admin::apis
