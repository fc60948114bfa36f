#include "app/admin/game/apis/game_role.h"

#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

namespace {

constexpr FailureAnswer kRoleFault = kGameFailure.Logged();

}  // namespace

void GameRoles::GetGameRoleInfo(platform::http::Context& c) const {
  using Req = game::records::SysGetRegistListReq;
  Serve(c, kQueryRecord<Req>, kRoleFault, "", [&](Api& e, const Req& req) -> Result<Reply> {
    auto page = roles.List(req, e.Log());
    if (!page) return std::unexpected(page.error());
    return Reply::Page(platform::record::to_json(page->list), page->count, req.PageIndex, req.PageSize);
  });
}

void GameRoles::SetGameRoleRights(platform::http::Context& c) const {
  Serve(c, Integers(2), kRoleFault, "", [&](Api&, const std::vector<int64_t>& body) -> Result<Reply> {
    if (auto done = roles.SetRights(body[0], body[1]); !done) return std::unexpected(done.error());
    return Reply{nullptr, "处理成功"};
  });
}

void GameRoles::GetGameRoleDetailInfo(platform::http::Context& c) const {
  // [server id, role id, force].
  Serve(c, Integers(3), kRoleFault, "", [&](Api&, const std::vector<int64_t>& body) -> Result<Reply> {
    const int64_t server_id = body[0], role_id = body[1];
    auto snapshot = roles.Snapshot(server_id, role_id, body[2],
                                   [&] { master.TriggerRemoteGameMasterLoadRoleInfo(server_id, role_id); });
    if (!snapshot) return std::unexpected(snapshot.error());
    return Reply::Written(std::move(*snapshot), "查询成功");
  });
}

}  // namespace app::admin::game::apis
