// The websocket routes' handlers over a hub.
//
// Connect (GET ".../:id/:channel") takes the connection over, upgrades it
// to a websocket (accepting the first subprotocol the client names in
// "Sec-WebSocket-Protocol") and registers the client under the path's id
// and channel; once the hub holds it, the client receives
//   {"code":200,"data":{"id":"<id>","channel":"<channel>"},"msg":"ws connect success"}
// so it knows that messages for it are delivered from then on. When the
// upgrade fails, the websocket layer's own refusal is the answer and
// "websocket connect error: <channel>" goes to the standard log; a request
// that the upgrade would refuse (handshake.h) is answered so before the
// connection is taken over, so its recorded status is the refusal's. An id or
// channel that is not UTF-8 text (the greeting is a text frame) is refused
// the same way, with 400 before any upgrade. Frames the client sent right
// behind its upgrade request, in the same packet, are read as frames.
//
// Disconnect (GET ".../:id/:channel") removes and closes that client,
// stores "ws close success" under "result" and answers HTTP 200
// {"code":200,"data":"ws close success","msg":"success"}.
//
// What clients send is read and dropped: nothing in the system listens.
#pragma once

#include "platform/http/context.h"
#include "platform/websocket/hub.h"

namespace platform::websocket {

platform::http::Handler WsClient(Hub& hub);
platform::http::Handler UnWsClient(Hub& hub);

}  // namespace platform::websocket
