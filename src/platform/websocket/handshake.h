// What the websocket upgrade refuses, judged from the request before the
// connection is taken over: a refused upgrade is answered by the route's
// handler like any other answer, so the status that the chain records is
// the one the client gets. The rules and texts are those of the websocket
// stream's own accept, which still judges every request that passes here.
#pragma once

#include <optional>
#include <string>

#include "platform/http/context.h"

namespace platform::websocket {

struct Refusal {
  int status = 400;  // 426 for a version other than 13, else 400
  std::string text;  // the websocket layer's reason
};

// Nullopt when the upgrade may go ahead. The request's HTTP version is not
// seen here: an HTTP/1.0 request is still refused by the accept itself.
std::optional<Refusal> HandshakeRefusal(const platform::http::Context& c);

}  // namespace platform::websocket
