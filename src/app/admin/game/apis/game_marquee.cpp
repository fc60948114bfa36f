/*
 * Lists marquees, stores new ones and changes their status. Both writes collect the ids of the
 * servers concerned while Serve runs the step, and when Serve reports success they schedule a
 * command telling those servers to load their marquees again.
 */
#include "app/admin/game/apis/game_marquee.h"

#include <set>

#include "app/admin/game/apis/game_request.h"
#include "platform/http/after_answer.h"

namespace app::admin::game::apis {

namespace {

using game::records::MarqueeInfo;
constexpr common::api::From kFromForm[] = {common::api::From::kForm};

// The command's place is taken here, while the request is served.
void reload_after_answer(platform::http::Context& c, const master::GameMaster& master, std::set<int32_t> servers) {
  // Reserve() is evaluated in the capture, not when the closure runs. The closure owns its copies
  // because it runs after the answer, when the handler's locals may be gone.
  platform::http::AfterAnswer(c, [master, servers = std::move(servers), place = master.Reserve()](const auto&) {
    master.TriggerRemoteGameMasterLoadMarquee(servers, place);
  });
}

}  // namespace

void GameMarquees::ListSysMarquee(platform::http::Context& c) const {
  using Req = game::records::SysGetMarqueeListReq;
  Serve(c, common::api::Bind<Req>{.from = kFromForm, .opens_db = false}, kGameFailure, "", [&](Api& e, const Req& req) {
    return marquees.List(req, e.Log()).transform([&](const auto& page) {
      return Reply::Page(platform::record::list_or_null(page.list), page.count, req.PageIndex, req.PageSize);
    });
  });
}

void GameMarquees::AddSysMarquee(platform::http::Context& c) const {
  // Declared outside the step because the set is still needed after Serve returns.
  std::set<int32_t> servers;
  if (Serve(c, JsonBody<MarqueeInfo>(NullBody::kEmptyRecord), kGameFailure, "", [&](Api& e, MarqueeInfo marquee) {
        // A marquee without ServerIDs leaves the set empty; repeated ids collapse, so [3, 1, 3]
        // becomes {1, 3}.
        if (marquee.ServerIDs) servers.insert(marquee.ServerIDs->begin(), marquee.ServerIDs->end());
        return marquees.Add(marquee, e.Log()).transform([] { return Reply{nullptr, "发送成功"}; });
      }))
    reload_after_answer(c, master, std::move(servers));
}

void GameMarquees::UpdSysMarquee(platform::http::Context& c) const {
  std::set<int32_t> servers;
  // [MarqueeID, Status].
  if (Serve(c, Integers(2), kGameFailure, "", [&](Api& e, const std::vector<int64_t>& body) {
        // The request names no servers, so SetStatus hands back the set to notify.
        return marquees.SetStatus(body[0], body[1], e.Log()).transform([&](std::set<int32_t> shown) {
          servers = std::move(shown);
          return Reply{nullptr, "更新成功"};
        });
      }))
    reload_after_answer(c, master, std::move(servers));
}

}  // namespace app::admin::game::apis
