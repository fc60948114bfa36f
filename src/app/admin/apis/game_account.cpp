/*
 * Binds each account request, hands it to `accounts` and answers the result through the shared
 * serving templates. The list is bound from the query string as a record, the two setters from a
 * bare array of numbers. In each handler the step only returns a value or an error, and the
 * template writes the answer.
 */
#include "app/admin/apis/game_account.h"

#include "app/admin/apis/game_answer.h"

namespace app::admin::apis {

namespace {

// The service logs what failed.

}  // namespace

void GameAccounts::ListRegist(platform::http::Context& c) {
  ServeGameRecord<game::records::SysGetRegistListReq>(
      c, common::api::kFromQuery, kErrorTextFault,
      [&](GameApi& e, const game::records::SysGetRegistListReq& req) -> Result<PageReply> {
        auto page = accounts.List(req, e.Log());
        if (!page) return std::unexpected(page.error());
        return PageReply{platform::record::list_or_null(page->list), page->count, req.PageIndex, req.PageSize};
      });
}

void GameAccounts::SetUserRights(platform::http::Context& c) {
  // IntegersBody(2) refuses shorter arrays before the step runs, so body[0] and body[1] exist.
  ServeGame(c, kErrorTextFault, IntegersBody(2), [&](GameApi& e, const std::vector<int64_t>& body) -> Result<Reply> {
    if (auto done = accounts.SetRights(body[0], body[1], e.Log()); !done) return std::unexpected(done.error());
    return Reply{nullptr, "处理成功"};
  });
}

void GameAccounts::SetUserRob(platform::http::Context& c) {
  ServeGame(c, kErrorTextFault, IntegersBody(2), [&](GameApi& e, const std::vector<int64_t>& body) -> Result<Reply> {
    if (auto done = accounts.SetRob(body[0], body[1], e.Log()); !done) return std::unexpected(done.error());
    return Reply{nullptr, "处理成功"};
  });
}

}  // namespace app::admin::apis
