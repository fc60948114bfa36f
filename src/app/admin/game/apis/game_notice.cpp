/*
 * Lists, creates, removes and marks the game notices. The service's flag becomes the reply's data
 * and not an error, so a write that changed nothing still counts as served and the reload command
 * follows it; a request that does not bind skips the command.
 */
#include "app/admin/game/apis/game_notice.h"

#include "app/admin/game/apis/game_request.h"
#include "platform/http/after_answer.h"

namespace app::admin::game::apis {

namespace {

using game::records::GameNotice;

// The command's place is taken here, while the request is served.
void reload_after_answer(platform::http::Context& c, const master::GameMaster& master) {
  platform::http::AfterAnswer(
      c, [master, place = master.Reserve()](const auto&) { master.TriggerRemoteGameMasterLoadGameNotice(place); });
}

}  // namespace

void GameNotices::GetGameNotice(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) -> Result<Reply> {
    auto list = notices.List();
    return Reply{list ? platform::record::to_json(*list) : boost::json::value(nullptr), "查询成功"};
  });
}

void GameNotices::CreateGameNotice(platform::http::Context& c) const {
  // A null body is refused here, whereas AddSysMarquee takes it as an empty record.
  if (Serve(c, JsonBody<GameNotice>(NullBody::kRefused), kGameFailure, "",
            [&](Api&, const GameNotice& notice) -> Result<Reply> {
              return Reply{notices.Add(notice), "创建成功"};
            }))
    reload_after_answer(c, master);
}

void GameNotices::DelGameNotice(platform::http::Context& c) const {
  // With a minimum of 0 the empty array binds, and so does a null body, so Remove can be called
  // without ids.
  if (Serve(c, Integers(0), kGameFailure, "", [&](Api&, const std::vector<int64_t>& ids) -> Result<Reply> {
        return Reply{notices.Remove(ids), "移除成功"};
      }))
    reload_after_answer(c, master);
}

void GameNotices::UpdateGameNoticeStatus(platform::http::Context& c) const {
  // [NoticeID, New, Top, Hot, Status].
  if (Serve(c, Integers(5), kGameFailure, "", [&](Api&, const std::vector<int64_t>& m) -> Result<Reply> {
        // [7, 1, 0, 0, 1] passes New 1, Top 0, Hot 0 and Status 1 for notice 7, and a true result
        // answers "ID:7 状态变动成功".
        const bool changed = notices.SetMarks(m[0], m[1], m[2], m[3], m[4]);
        return Reply{changed, "ID:" + std::to_string(m[0]) + (changed ? " 状态变动成功" : " 状态变动失败")};
      }))
    reload_after_answer(c, master);
}

}  // namespace app::admin::game::apis
