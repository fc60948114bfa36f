/*
 * Stores and lists system mails, and tells the game side about a sent one after the request is
 * answered.
 */
#include "app/admin/apis/system_mail.h"

#include "app/admin/apis/game_answer.h"
#include "common/middleware/auth/claims.h"
#include "platform/http/after_answer.h"

namespace app::admin::apis {

namespace {
using game::records::ServerMail;
auto mail_body(const platform::http::Context& c) { return BindJsonRecord<ServerMail>(c, NullBody::kRefused); }
}  // namespace

void SystemMails::SendSystemMail(platform::http::Context& c) {
  // Declared outside the lambda because the mail is only at hand inside it, while the notice below
  // needs its servers. When ServeGame returns false, the handler stops and no notice follows.
  std::optional<std::vector<int32_t>> servers;
  if (!ServeGame(c, kErrorTextFault, mail_body, [&](GameApi&, const ServerMail& mail) -> Result<Reply> {
        servers = mail.ServerId;
        return Reply{mails.Send(mail, common::middleware::GetUserName(c)), "发送成功"};
      }))
    return;
  // The game side is told even of a mail that was not stored.
  platform::http::AfterAnswer(c, [master = master, servers = std::move(servers)](const auto&) {
    // Works on captured copies of master and the server list, since the handler's locals may be
    // gone when this runs.
    master.TriggerRemoteGameMasterSendSystemMail(servers);
  });
}

void SystemMails::GetSystemMail(platform::http::Context& c) {
  ServeGame(c, kErrorTextFault, [&](GameApi&) -> Result<Reply> {
    auto list = mails.List();
    if (!list) return std::unexpected(list.error());
    return Reply{platform::record::list_or_null(*list), "查询成功"};
  });
}

}  // namespace app::admin::apis
