/*
 * Looks up one player account by the trimmed id from the path and answers it with its login time
 * added as text.
 */
#include "app/admin/apis/sys_game_user.h"

#include "app/admin/game/service/account_service.h"
#include "common/api/api.h"

namespace app::admin::apis {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  // Text of blanks alone ends here; substr would throw if it were given npos as its start.
  if (first == std::string_view::npos) return {};
  // For " 42 " first is 1 and the last non-blank is 2, so 2 - 1 + 1 = 2 characters remain.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

void SysGameUser::Get(platform::http::Context& c) {
  common::api::Api e(c);
  if (e.Failed()) return;
  const std::string user_id(TrimBlanks(c.Param("userId")));
  auto account = accounts.GetAccount(user_id);
  if (!account) return e.Error(500, "玩家不存在");
  account->StrLoginTime = game::service::StrLoginTime(account->LoginTime);
  e.OK(platform::record::to_json(*account), "查询成功");
}

}  // namespace app::admin::apis
