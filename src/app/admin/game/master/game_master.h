// The game-master channel: the console's one way of telling the running
// game servers about a change. Each sender posts one command, a compact
// JSON envelope stamped when it is posted, to the game side's game-master
// URL or login URL of the current environment (read when the sender is
// called), and waits for the reply without reading it. A command that
// cannot be built or sent is printed as one line on standard output and
// dropped: the caller goes on, and nothing is retried.
//
// The envelope carries "token":"" because the game side reads the key; the
// channel carries no credential of its own.
//
// The commands that follow an operator's change are sent once the answer
// has left (platform::http::AfterAnswer) on a GameMaster made with the game
// state's sender: it hands each command over and returns at once, and the
// sender posts them one at a time, so a silent game side holds neither the
// operator nor a worker. The game side hears them in the order their
// requests were answered: each request takes its command's place in the
// sender's line while it is served (Reserve), before its answer can let the
// client send the next one, whose work may then run first on another
// worker; the command sent after the answer fills that place. A full
// sender drops the command with one line, as a failed post is. The role
// snapshot is the exception: its answer is what the game side stores after
// 63014, so its GameMaster, made without a sender, posts on the request's
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/game/pools/game_server_link_manager.h"
#include "platform/httpclient/httpclient.h"
#include "platform/outbox/outbox.h"

namespace app::admin::game::master {

// A silent game side must not hold a request's worker for long.
inline constexpr platform::httpclient::Limits kGameMasterLimits{.connect = std::chrono::seconds(3),
                                                                .total = std::chrono::seconds(5)};

enum GameMasterCmd : uint16_t {
  kCmdLoadGameNotice = 9,
  kCmdLoadMarquee = 63010,
  kCmdSendSystemMail = 63012,
  kCmdLoadRoleInfo = 63014,
};

// The envelope of a command.
struct RawData {
  uint16_t Cmd = 0;
  std::string Token;    // always empty
  std::string Payload;  // the payload's JSON text
  int64_t Time = 0;     // Unix seconds at sending
};

// {"cmd":..,"token":"..","payload":..,"t":..}, compact, in this order.
std::string EncodeRawData(const RawData& raw);

// Posts a command's envelope (stamped now) to `url`; failures are printed.
// An exchange in flight ends early once `stop` asks it to.
void SendGameMasterCommand(uint16_t cmd, std::string payload_json, const std::string& url, std::stop_token stop = {});

// The commands of the game side's current environment: its URLs are read
// from the link manager at each call.
class GameMaster {
 public:
  // A command's place in the sender's line, taken while its request is
  // served. Shared, because the work after an answer is copied; the first
  // command sent with it fills it, and a place no command filled is given
  // up with its last holder.
  using Place = std::shared_ptr<platform::outbox::Ticket>;

  // Posts on the caller's thread.
  explicit GameMaster(const pools::GameServerLinkManager& links) : links_(links) {}
  // Hands each command to `sender`, which outlives this record.
  GameMaster(const pools::GameServerLinkManager& links, platform::outbox::Outbox& sender)
      : links_(links), sender_(&sender) {}

  // The next place in the sender's line (without a sender: none). A full or
  // stopped sender gives a place that drops its command with one line.
  Place Reserve() const;

  // Each command is sent in `place`, or without one behind every place
  // taken so far.
  // 63010 to the game-master URL: the marquee's servers (none: null).
  void TriggerRemoteGameMasterLoadMarquee(const std::set<int32_t>& server_ids, const Place& place = {}) const;
  // 63012 to the game-master URL: the mail's servers as the mail holds them
  // (absent: null; present and empty: []).
  void TriggerRemoteGameMasterSendSystemMail(const std::optional<std::vector<int32_t>>& server_ids,
                                             const Place& place = {}) const;
  // 63014 to the game-master URL: the server id cut to 32 bits, the role id
  // as unsigned 64 bits; the snapshot's parts absent.
  void TriggerRemoteGameMasterLoadRoleInfo(int64_t server_id, int64_t role_id) const;
  // 9 to the login URL, payload {}.
  void TriggerRemoteGameMasterLoadGameNotice(const Place& place = {}) const;

 private:
  void send(uint16_t cmd, std::string payload_json, std::string url, const Place& place = {}) const;

  const pools::GameServerLinkManager& links_;
  platform::outbox::Outbox* sender_ = nullptr;
};

}  // namespace app::admin::game::master
