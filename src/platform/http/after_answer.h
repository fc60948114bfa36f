// Work of a request that must not hold its answer back (the record of the
// request, for one): added while the chain runs, run once the answer has
// left. The server runs it on the worker that ran the chain, after handing
// the answer to the connection, and the worker stays taken until it is
// done, so flow control counts the request until then; Engine::ServeHTTP
// runs it when the chain has returned. In the order added; the Context is
// alive and no longer changes meanwhile.
#pragma once

#include <functional>

#include "platform/http/context.h"

namespace platform::http {

using AfterAnswerFunc = std::function<void(const Context&)>;

void AfterAnswer(Context& c, AfterAnswerFunc work);
bool HasAfterAnswer(const Context& c);
// Runs the work added so far and forgets it.
void RunAfterAnswer(Context& c);

}  // namespace platform::http
