#include "app/admin/game/apis/system_mail.h"

#include "app/admin/game/apis/game_request.h"
#include "common/middleware/auth/claims.h"
#include "platform/http/after_answer.h"

namespace app::admin::game::apis {

namespace {
using game::records::ServerMail;
}  // namespace

void SystemMails::SendSystemMail(platform::http::Context& c) const {
  std::optional<std::vector<int32_t>> servers;
  if (!Serve(c, JsonBody<ServerMail>(NullBody::kRefused), kGameFailure, "",
             [&](Api&, const ServerMail& mail) -> Result<Reply> {
               servers = mail.ServerId;
               return Reply{mails.Send(mail, common::middleware::GetUserName(c)), "发送成功"};
             }))
    return;
  // The game side is told even of a mail that was not stored; the command's
  // place is taken here, while the request is served.
  platform::http::AfterAnswer(c, [master = master, servers = std::move(servers), place = master.Reserve()](
                                     const auto&) { master.TriggerRemoteGameMasterSendSystemMail(servers, place); });
}

void SystemMails::GetSystemMail(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) {
    return mails.List().transform([](const auto& list) {
      return Reply{platform::record::list_or_null(list), "查询成功"};
    });
  });
}

}  // namespace app::admin::game::apis
