/*
 * Opens the bus connection held in the state and passes each message on its one subject to the
 * handler registered for the envelope's message id.
 */
#include "app/admin/game/areas/nat_service.h"

#include <cstdio>

#include "app/admin/game/state/state.h"
#include "proto/envelope.h"

namespace app::admin::game::areas {

namespace {

constexpr const char* kSubject = "0";

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Flushed at once so that the line shows even when standard output is buffered into a pipe or
  // file.
  std::fflush(stdout);
}

}  // namespace

void InitNatService(State& state) {
  auto connection = platform::nats::Connection::Connect(state.GameConf.NatsAddr);
  if (!connection) {
    PrintLine("natsService :" + connection.error().text);
    return;
  }
  state.natsConnection = std::move(*connection);
  // The callback holds a reference to the state's handler map, so the state must outlive the
  // subscription, and handlers put in later are found too.
  if (auto r = state.natsConnection->Subscribe(
          kSubject, [&handlers = state.msgHandleMap](std::string_view body) { DisptchMsg(handlers, body); });
      !r)
    PrintLine("natsService :" + r.error().text);
}

void DisptchMsg(const std::map<uint32_t, MsgHandle>& handlers, std::string_view body) {
  if (body.size() > kMaxBusMessage) {
    PrintLine("DisptchMsg err:message of " + std::to_string(body.size()) + " bytes is too long");
    return;
  }
  auto envelope = proto::ReadEnvelope(body);
  if (!envelope) {
    PrintLine("DisptchMsg err:" + envelope.error().text);
    return;
  }
  if (auto it = handlers.find(envelope->msgid()); it != handlers.end()) {
    it->second(envelope->serverid(), envelope->data());
    return;
  }
  PrintLine("DisptchMsg msgId:" + std::to_string(envelope->msgid()) + " not handle");
}

}  // namespace app::admin::game::areas
