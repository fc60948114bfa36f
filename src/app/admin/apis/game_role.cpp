/*
 * Serves the role list, the rights setter and the detail view of one role through `roles`. The
 * list is bound as a query record, the other two from number arrays whose minimum length is
 * checked before indexing. The detail view also involves `master`, which can ask the game side to
 * load the role.
 */
#include "app/admin/apis/game_role.h"

#include "app/admin/apis/game_answer.h"

namespace app::admin::apis {

namespace {

constexpr FailureAnswer kRoleFault = FailureAnswer::ErrorText().Logged();

}  // namespace

void GameRoles::GetGameRoleInfo(platform::http::Context& c) {
  ServeGameRecord<game::records::SysGetRegistListReq>(
      c, common::api::kFromQuery, kRoleFault,
      [&](GameApi& e, const game::records::SysGetRegistListReq& req) -> Result<PageReply> {
        auto page = roles.List(req, e.Log());
        if (!page) return std::unexpected(page.error());
        return PageReply{platform::record::to_json(page->list), page->count, req.PageIndex, req.PageSize};
      });
}

void GameRoles::SetGameRoleRights(platform::http::Context& c) {
  ServeGame(c, kRoleFault, IntegersBody(2), [&](GameApi&, const std::vector<int64_t>& body) -> Result<Reply> {
    if (auto done = roles.SetRights(body[0], body[1]); !done) return std::unexpected(done.error());
    return Reply{nullptr, "处理成功"};
  });
}

void GameRoles::GetGameRoleDetailInfo(platform::http::Context& c) {
  // [server id, role id, force].
  ServeGame(c, kRoleFault, IntegersBody(3), [&](GameApi&, const std::vector<int64_t>& body) -> Result<WrittenReply> {
    const int64_t server_id = body[0], role_id = body[1];
    // The reload is passed as a callback, so the game side is contacted only if Snapshot calls it.
    // It captures this step's locals by reference and must not be kept beyond the call.
    auto snapshot = roles.Snapshot(server_id, role_id, body[2],
                                   [&] { master.TriggerRemoteGameMasterLoadRoleInfo(server_id, role_id); });
    if (!snapshot) return std::unexpected(snapshot.error());
    // The snapshot is already JSON text, and WrittenReply puts it in the envelope as such; if that
    // fails, kRoleFault answers.
    return WrittenReply{std::move(*snapshot), "查询成功"};
  });
}

}  // namespace app::admin::apis
