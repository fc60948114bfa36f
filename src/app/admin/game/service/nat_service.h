// The message-bus listener: one connection to NatsAddr, one subscription on
// subject "0", and a handler table by message id that ships empty.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/nats/nats.h"

namespace app::admin::game::service {

// A handler of one message id: the envelope's ServerId and Data.
using MsgHandle = std::function<void(int64_t server_id, const std::string& data)>;

// Message id -> handler. Read without a lock once the bus is subscribed.
extern std::map<uint32_t, MsgHandle> msgHandleMap;

// The bus connection; absent when it could not be made at start.
extern std::unique_ptr<platform::nats::Connection> natsConnection;

// Bus messages longer than this are dropped unread.
inline constexpr size_t kMaxBusMessage = 8 * 1024 * 1024;

// Connects to NatsAddr and subscribes "0" with DisptchMsg. A failure is one
// printed line; the process then runs without a bus.
void InitNatService();

// The subscription's callback: reads the envelope and hands it to the
// handler of its MsgId; a message that does not read or has no handler is
// dropped after one printed line.
void DisptchMsg(std::string_view body);

}  // namespace app::admin::game::service
