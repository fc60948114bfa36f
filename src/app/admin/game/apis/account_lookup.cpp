/*
 * Looks up one player account by the id in the path and answers it as JSON, with the login time
 * added as text.
 */
#include "app/admin/game/apis/account_lookup.h"

#include "app/admin/game/areas/account_service.h"
#include "common/api/serve.h"

namespace app::admin::game::apis {

namespace {

// Cuts blanks at both ends and keeps inner ones: " 12 3 " gives "12 3", and blanks alone give an
// empty view. The result points into `text`, which must outlive it.
std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

void SysGameUser::Get(platform::http::Context& c) const {
  common::api::Serve(c, common::api::kOpenDb, common::api::FailureAnswer::Fixed("玩家不存在"), "查询成功",
                     [&](common::api::Api&) -> common::api::Result<boost::json::value> {
                       auto account = accounts().GetAccount(std::string(TrimBlanks(c.Param("userId"))));
                       // Only marks the failure; the client gets the fixed text above.
                       if (!account) return std::unexpected(std::string("no such player"));
                       account->StrLoginTime = game::areas::StrLoginTime(account->LoginTime);
                       return platform::record::to_json(*account);
                     });
}

}  // namespace app::admin::game::apis
