/*
 * Builds the JSON commands sent by HTTP POST to the game side. Each trigger fills a protobuf
 * message, writes it as JSON and passes it to SendGameMasterCommand, which wraps it with the
 * command number and the current time. Delivery is best effort: a failed send is printed to the
 * simple log and the caller is not told.
 */
#include "app/admin/apis/game_master.h"

#include <ctime>

#include "app/admin/game/state/state.h"
#include "gm/gm.pb.h"
#include "platform/json/json.h"
#include "platform/log/simple.h"
#include "platform/protojson/protojson.h"

namespace app::admin::apis {

namespace {
// Looked up for each command, so a changed link is used from the next one on.
std::string game_master_url() { return game::Current().pools.gameServerLinkManager.GetGmUrl(); }
}  // namespace

std::string EncodeRawData(const RawData& raw) {
  std::string out = "{\"cmd\":" + std::to_string(raw.Cmd) + ",\"token\":";
  platform::json::append_string(raw.Token, out);
  out += ",\"payload\":";
  // The payload is spliced in unescaped, so it must already be valid JSON; an empty one becomes
  // null to keep the envelope parseable. The token, by contrast, is plain text and is escaped.
  out += raw.Payload.empty() ? "null" : raw.Payload;
  out += ",\"t\":" + std::to_string(raw.Time) + "}";
  return out;
}

void SendGameMasterCommand(uint16_t cmd, std::string payload_json, const std::string& url) {
  const RawData raw{.Cmd = cmd, .Payload = std::move(payload_json), .Time = static_cast<int64_t>(std::time(nullptr))};
  auto sent = platform::httpclient::Send(
      {.method = "POST", .url = url, .body = EncodeRawData(raw), .limits = kGameMasterLimits, .read_body = false});
  if (!sent) platform::log::simple::Print(sent.error());
}

void TriggerRemoteGameMasterLoadMarquee(const std::set<int32_t>& server_ids) {
  gm::SysMarqueeS2S payload;
  // The set yields ids in ascending order without duplicates.
  for (int32_t id : server_ids) payload.add_aboutserverids(id);
  SendGameMasterCommand(kCmdLoadMarquee, platform::protojson::Write(payload), game_master_url());
}

void TriggerRemoteGameMasterSendSystemMail(const std::optional<std::vector<int32_t>>& server_ids) {
  platform::protojson::Document<gm::SystemMailS2S> payload;
  if (server_ids) {
    for (int32_t id : *server_ids) payload->add_serverids(id);
    // A repeated field cannot itself tell an empty list from a missing one, so the field is marked
    // present: an empty vector and nullopt stay distinct for the writer.
    payload.presence().MarkPresent(payload.message(), "ServerIDs");
  }
  SendGameMasterCommand(kCmdSendSystemMail, platform::protojson::Write(payload), game_master_url());
}

void TriggerRemoteGameMasterLoadRoleInfo(int64_t server_id, int64_t role_id) {
  gm::GetRoleAllInfoS2S payload;
  payload.set_targetserver(static_cast<int32_t>(server_id));
  payload.set_targetrole(static_cast<uint64_t>(role_id));
  SendGameMasterCommand(kCmdLoadRoleInfo, platform::protojson::Write(payload), game_master_url());
}

void TriggerRemoteGameMasterLoadGameNotice() {
  // This command goes to the login URL, unlike the others, with an empty object as its payload.
  SendGameMasterCommand(kCmdLoadGameNotice, "{}", game::Current().pools.gameServerLinkManager.GetLoginUrl());
}

}  // namespace app::admin::apis
