// The message-bus listener: one connection to NatsAddr, one subscription on
// subject "0", and a handler table by message id that ships empty.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/admin/game/state/state.h"

namespace app::admin::game::areas {

// Bus messages longer than this are dropped unread.
inline constexpr size_t kMaxBusMessage = 8 * 1024 * 1024;

// Connects to the state's NatsAddr, keeps the connection in it, and subscribes "0" with DisptchMsg. A failure is one
// printed line; the process then runs without a bus.
void InitNatService(State& state);

// The subscription's callback: reads the envelope and hands it to the
// handler of its MsgId among `handlers`; a message that does not read or
// has no handler is dropped after one printed line.
void DisptchMsg(const std::map<uint32_t, MsgHandle>& handlers, std::string_view body);

}  // namespace app::admin::game::areas
