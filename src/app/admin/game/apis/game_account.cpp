/*
 * Serves the account list and the two flags kept per account. Each handler binds its input and
 * passes it to the accounts service with the request's logger; transform shapes a success into a
 * reply and lets an error through to kGameFailure.
 */
#include "app/admin/game/apis/game_account.h"

#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

// The service logs what failed.

void GameAccounts::ListRegist(platform::http::Context& c) const {
  using Req = game::records::SysGetRegistListReq;
  Serve(c, kConsoleFirstQueryRecord<Req>, kGameFailure, "", [&](Api& e, const Req& req) {
    return accounts.List(req, e.Log()).transform([&](const auto& page) {
      return Reply::Page(platform::record::list_or_null(page.list), page.count, req.PageIndex, req.PageSize);
    });
  });
}

void GameAccounts::SetUserRights(platform::http::Context& c) const {
  // Integers(2) has refused shorter arrays, so both indexes exist.
  Serve(c, Integers(2), kGameFailure, "", [&](Api& e, const std::vector<int64_t>& body) {
    return accounts.SetRights(body[0], body[1], e.Log()).transform([] { return Reply{nullptr, "处理成功"}; });
  });
}

void GameAccounts::SetUserRob(platform::http::Context& c) const {
  Serve(c, Integers(2), kGameFailure, "", [&](Api& e, const std::vector<int64_t>& body) {
    return accounts.SetRob(body[0], body[1], e.Log()).transform([] { return Reply{nullptr, "处理成功"}; });
  });
}

}  // namespace app::admin::game::apis
