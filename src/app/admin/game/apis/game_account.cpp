#include "app/admin/game/apis/game_account.h"

#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

// The service logs what failed.

void GameAccounts::ListRegist(platform::http::Context& c) const {
  using Req = game::records::SysGetRegistListReq;
  Serve(c, kConsoleFirstQueryRecord<Req>, kGameFailure, "", [&](Api& e, const Req& req) -> Result<Reply> {
    auto page = accounts.List(req, e.Log());
    if (!page) return std::unexpected(page.error());
    return Reply::Page(platform::record::list_or_null(page->list), page->count, req.PageIndex, req.PageSize);
  });
}

void GameAccounts::SetUserRights(platform::http::Context& c) const {
  Serve(c, Integers(2), kGameFailure, "", [&](Api& e, const std::vector<int64_t>& body) -> Result<Reply> {
    if (auto done = accounts.SetRights(body[0], body[1], e.Log()); !done) return std::unexpected(done.error());
    return Reply{nullptr, "处理成功"};
  });
}

void GameAccounts::SetUserRob(platform::http::Context& c) const {
  Serve(c, Integers(2), kGameFailure, "", [&](Api& e, const std::vector<int64_t>& body) -> Result<Reply> {
    if (auto done = accounts.SetRob(body[0], body[1], e.Log()); !done) return std::unexpected(done.error());
    return Reply{nullptr, "处理成功"};
  });
}

}  // namespace app::admin::game::apis
