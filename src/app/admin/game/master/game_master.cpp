/*
 * Turns each notification into a command number, a JSON payload and a URL, and gives all three to
 * send, which posts on the caller's thread or queues the post on the outbox. Both ways end in
 * SendGameMasterCommand, so a queued command gets its envelope and time when its turn comes. A
 * caller that needs a fixed position in the queue calls Reserve first and passes the place on.
 */
#include "app/admin/game/master/game_master.h"

#include <ctime>

#include "gm/gm.pb.h"
#include "platform/json/json.h"
#include "platform/log/simple.h"
#include "platform/protojson/protojson.h"

namespace app::admin::game::master {

// The payload is spliced in unquoted and unescaped, so it must already be valid JSON; only the
// token is escaped here. Command 9 with payload {} at time 1000 gives
// {"cmd":9,"token":"","payload":{},"t":1000}.
std::string EncodeRawData(const RawData& raw) {
  std::string out = "{\"cmd\":" + std::to_string(raw.Cmd) + ",\"token\":";
  platform::json::append_string(raw.Token, out);
  out += ",\"payload\":";
  // Without this an empty payload would leave nothing after the colon and break the whole
  // envelope.
  out += raw.Payload.empty() ? "null" : raw.Payload;
  out += ",\"t\":" + std::to_string(raw.Time) + "}";
  return out;
}

void SendGameMasterCommand(uint16_t cmd, std::string payload_json, const std::string& url, std::stop_token stop) {
  const RawData raw{.Cmd = cmd, .Payload = std::move(payload_json), .Time = static_cast<int64_t>(std::time(nullptr))};
  auto sent = platform::httpclient::Send({.method = "POST",
                                          .url = url,
                                          .body = EncodeRawData(raw),
                                          .limits = kGameMasterLimits,
                                          .read_body = false,
                                          .stop = std::move(stop)});
  if (!sent) platform::log::simple::Print(sent.error().text);
}

GameMaster::Place GameMaster::Reserve() const {
  if (!sender_) return nullptr;
  return std::make_shared<platform::outbox::Ticket>(sender_->Reserve());
}

void GameMaster::send(uint16_t cmd, std::string payload_json, std::string url, const Place& place) const {
  // No stop token is passed here, so a post on the caller's thread cannot be ended early and is
  // bounded only by kGameMasterLimits.
  if (!sender_) return SendGameMasterCommand(cmd, std::move(payload_json), url);
  // The work owns its payload and URL, because it may run after send has returned and its
  // arguments are gone.
  platform::outbox::Work work = [cmd, payload = std::move(payload_json), url = std::move(url)](std::stop_token stop) {
    SendGameMasterCommand(cmd, payload, url, std::move(stop));
  };
  const auto handed = place ? place->Fill(std::move(work)) : sender_->Hand(std::move(work));
  if (handed == platform::outbox::Handed::kQueued) return;
  platform::log::simple::Print("game-master command " + std::to_string(cmd) + " dropped: " +
                               (handed == platform::outbox::Handed::kFull
                                    ? "the queue is full (" + std::to_string(sender_->capacity()) + " waiting)"
                                    : std::string("the sender has stopped")));
}

void GameMaster::TriggerRemoteGameMasterLoadMarquee(const std::set<int32_t>& server_ids, const Place& place) const {
  gm::SysMarqueeS2S payload;
  for (int32_t id : server_ids) payload.add_aboutserverids(id);
  send(kCmdLoadMarquee, platform::protojson::Write(payload), links_.GetGmUrl(), place);
}

void GameMaster::TriggerRemoteGameMasterSendSystemMail(const std::optional<std::vector<int32_t>>& server_ids,
                                                       const Place& place) const {
  platform::protojson::Document<gm::SystemMailS2S> payload;
  if (server_ids) {
    for (int32_t id : *server_ids) payload->add_serverids(id);
    // A protobuf repeated field without elements looks the same whether it was set or not, so
    // presence is marked by hand to keep an empty list apart from an absent one.
    payload.presence().MarkPresent(payload.message(), "ServerIDs");
  }
  send(kCmdSendSystemMail, platform::protojson::Write(payload), links_.GetGmUrl(), place);
}

void GameMaster::TriggerRemoteGameMasterLoadRoleInfo(int64_t server_id, int64_t role_id) const {
  gm::GetRoleAllInfoS2S payload;
  // The cast keeps the low 32 bits: 4294967297 would be sent as 1.
  payload.set_targetserver(static_cast<int32_t>(server_id));
  payload.set_targetrole(static_cast<uint64_t>(role_id));
  send(kCmdLoadRoleInfo, platform::protojson::Write(payload), links_.GetGmUrl());
}

void GameMaster::TriggerRemoteGameMasterLoadGameNotice(const Place& place) const {
  send(kCmdLoadGameNotice, "{}", links_.GetLoginUrl(), place);
}

}  // namespace app::admin::game::master
