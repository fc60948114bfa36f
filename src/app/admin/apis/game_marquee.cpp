/*
 * Lists, adds and switches marquees, and tells the game side about changes. A change goes through
 * `marquees` first, which leaves the affected server ids in a local set. Only when ServeGame
 * reports that data was answered is the reload queued, to run after the answer. A refused or
 * failed change therefore triggers no reload.
 */
#include "app/admin/apis/game_marquee.h"

#include <set>

#include "app/admin/apis/game_answer.h"
#include "platform/http/after_answer.h"

namespace app::admin::apis {

namespace {

using game::records::MarqueeInfo;
constexpr common::api::From kFromForm[] = {common::api::From::kForm};

// A body of null binds as an empty record instead of being refused.
auto marquee_body(const platform::http::Context& c) { return BindJsonRecord<MarqueeInfo>(c, NullBody::kEmptyRecord); }

void reload_after_answer(platform::http::Context& c, const GameMaster& master, std::set<int32_t> servers) {
  // The callback outlives the handler's locals, so it owns a copy of `master` and the moved set;
  // capturing either by reference would dangle.
  platform::http::AfterAnswer(
      c, [master, servers = std::move(servers)](const auto&) { master.TriggerRemoteGameMasterLoadMarquee(servers); });
}

}  // namespace

void GameMarquees::ListSysMarquee(platform::http::Context& c) {
  ServeGameRecord<game::records::SysGetMarqueeListReq>(
      c, kFromForm, kErrorTextFault,
      [&](GameApi& e, const game::records::SysGetMarqueeListReq& req) -> Result<PageReply> {
        auto page = marquees.List(req, e.Log());
        if (!page) return std::unexpected(page.error());
        return PageReply{platform::record::list_or_null(page->list), page->count, req.PageIndex, req.PageSize};
      });
}

void GameMarquees::AddSysMarquee(platform::http::Context& c) {
  // Declared outside the step because the step fills it and the reload needs it once ServeGame has
  // returned.
  std::set<int32_t> servers;
  if (ServeGame(c, kErrorTextFault, marquee_body, [&](GameApi& e, MarqueeInfo marquee) -> Result<Reply> {
        // ServerIDs may be absent, which leaves the set empty; the reload is still sent with it.
        if (marquee.ServerIDs) servers.insert(marquee.ServerIDs->begin(), marquee.ServerIDs->end());
        if (auto done = marquees.Add(marquee, e.Log()); !done) return std::unexpected(done.error());
        return Reply{nullptr, "发送成功"};
      }))
    reload_after_answer(c, master, std::move(servers));
}

void GameMarquees::UpdSysMarquee(platform::http::Context& c) {
  std::set<int32_t> servers;
  // [MarqueeID, Status].
  if (ServeGame(c, kErrorTextFault, IntegersBody(2),
                [&](GameApi& e, const std::vector<int64_t>& body) -> Result<Reply> {
                  auto shown = marquees.SetStatus(body[0], body[1], e.Log());
                  if (!shown) return std::unexpected(shown.error());
                  // The request names no servers here, so the ids come from what SetStatus
                  // returns.
                  servers = std::move(*shown);
                  return Reply{nullptr, "更新成功"};
                }))
    reload_after_answer(c, master, std::move(servers));
}

}  // namespace app::admin::apis
