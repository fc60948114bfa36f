/*
 * Turns requests on the server registry into answers, calling the registry inside Serve and
 * pairing the outcome with its message. The two list handlers always build a reply, while the two
 * updates return the registry's own result, so a refusal skips transform and reaches the failure
 * answer.
 */
#include "app/admin/game/apis/game_server.h"

#include <boost/json.hpp>

#include "app/admin/game/apis/game_request.h"

namespace app::admin::game::apis {

// The registry fails only by refusals: nothing is answered as a fault.

void GameServers::GetServerList(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) -> Result<Reply> {
    boost::json::object data;
    for (const auto& [id, name] : registry.Names()) data[id] = name;
    return Reply{std::move(data), "查询成功"};
  });
}

void GameServers::UpdateClientVersion(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) {
    return registry.SetClientVersion(c.Query("query").value_or("")).transform([] {
      return Reply{nullptr, "修改完成"};
    });
  });
}

void GameServers::GetServerListAllInfo(platform::http::Context& c) const {
  Serve(c, common::api::kNoRequest, kGameFailure, "", [&](Api&) -> Result<Reply> {
    return Reply{platform::record::to_json(registry.AllWithoutPasswords()), "查询成功"};
  });
}

void GameServers::UpdateServerStatus(platform::http::Context& c) const {
  // [server id, status], exactly.
  Serve(c, Integers<int32_t>(2, true), kGameFailure, "", [&](Api&, const std::vector<int32_t>& body) {
    // The unchecked indexing relies on the exact count of two demanded above; [7, 3] gives server
    // 7 the status 3.
    return registry.SetStatus(body[0], body[1]).transform([] { return Reply{nullptr, "修改完成"}; });
  });
}

}  // namespace app::admin::game::apis
