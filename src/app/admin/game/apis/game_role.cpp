/*
 * Serves the role list, the rights flag and the stored snapshot of a role. Every handler answers
 * failures through kRoleFault, which is kGameFailure with logging added. The snapshot route also
 * brings in the game master, for the case that the server has to be asked for the data.
 */
#include "app/admin/game/apis/game_role.h"

#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

namespace {

constexpr FailureAnswer kRoleFault = kGameFailure.Logged();

}  // namespace

void GameRoles::GetGameRoleInfo(platform::http::Context& c) const {
  using Req = game::records::SysGetRegistListReq;
  Serve(c, kQueryRecord<Req>, kRoleFault, "", [&](Api& e, const Req& req) {
    return roles.List(req, e.Log()).transform([&](const auto& page) {
      return Reply::Page(platform::record::to_json(page.list), page.count, req.PageIndex, req.PageSize);
    });
  });
}

void GameRoles::SetGameRoleRights(platform::http::Context& c) const {
  Serve(c, Integers(2), kRoleFault, "", [&](Api&, const std::vector<int64_t>& body) {
    return roles.SetRights(body[0], body[1]).transform([] { return Reply{nullptr, "处理成功"}; });
  });
}

void GameRoles::GetGameRoleDetailInfo(platform::http::Context& c) const {
  // [server id, role id, force].
  Serve(c, Integers(3), kRoleFault, "", [&](Api&, const std::vector<int64_t>& body) {
    const int64_t server_id = body[0], role_id = body[1];
    // The command is passed as a callback so that Snapshot decides whether to send it. It captures
    // the ids by reference, so it must be called before Snapshot returns and not be kept.
    return roles
        .Snapshot(server_id, role_id, body[2], [&] { master.TriggerRemoteGameMasterLoadRoleInfo(server_id, role_id); })
        .transform([](std::string snapshot) { return Reply::Written(std::move(snapshot), "查询成功"); });
  });
}

}  // namespace app::admin::game::apis
