/*
 * Serves redeem codes, mute words and item names through thin handlers over their areas. Plain
 * lists share one helper that adds the success message, and the two mute-word writes share one
 * body reader. Item names go their own way, since a list that could not be had is still answered
 * as a success.
 */
#include "app/admin/game/apis/shared_tables.h"

#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

namespace {

constexpr std::string_view kQueryOK = "查询成功";

template <class R>
Result<Reply> listed(const Result<std::vector<R>>& rows) {
  // The lambda runs for a successful read only; a failure keeps its error and passes through.
  return rows.transform([](const std::vector<R>& list) {
    return Reply{platform::record::list_or_null(list), std::string(kQueryOK)};
  });
}

// A MuteWords body; one that does not bind is logged as a warning naming
// the handler.
auto word_body(std::string_view handler) {
  // The lambda holds a view and not a copy, so the text must outlive the returned Body; both
  // callers pass string literals, which last as long as the program.
  return Body{[handler](const platform::http::Context& c) {
    auto word = BindJsonRecord<game::records::MuteWords>(c, NullBody::kRefused);
    if (!word) c.Log().Warn(std::string(handler) + " bind err: " + word.error().text);
    return word;
  }};
}

}  // namespace

void RedeemCodes::GetRedeemCode(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) { return listed(codes.Codes()); });
}

void RedeemCodes::GetRedeemCodeRecord(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) { return listed(codes.Records()); });
}

void MuteWords::GetMuteWords(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) { return listed(words.List()); });
}

void MuteWords::AddMuteWords(platform::http::Context& c) const {
  Serve(c, word_body("AddMuteWords"), kGameFailure, "", [&](Api&, const game::records::MuteWords& word) {
    return words.Add(word).transform([] { return Reply{true, "发送成功"}; });
  });
}

void MuteWords::DeleteMuteWords(platform::http::Context& c) const {
  Serve(c, word_body("DeleteMuteWords"), kGameFailure, "",
        [&](Api&, const game::records::MuteWords& word) -> Result<Reply> {
          // Zero counts as no ID, so a 0 sent on purpose is refused too, before Remove runs.
          if (word.ID == 0) return common::service::Refused("缺少 ID");
          // Finding nothing to delete is no failure: it is answered with data false and its own
          // message, and an error from Remove alone takes the failure path.
          return words.Remove(word.ID).transform([](bool deleted) {
            return deleted ? Reply{true, "删除成功"} : Reply{false, "未找到该记录"};
          });
        });
}

void ItemNames::GetItemConfig(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) -> Result<Reply> {
    auto list = items.List();
    // Uses to_json and not list_or_null, so an empty list stays [] and null is left to mean that
    // there was no list.
    return Reply{list ? platform::record::to_json(*list) : boost::json::value(nullptr), std::string(kQueryOK)};
  });
}

}  // namespace app::admin::game::apis
