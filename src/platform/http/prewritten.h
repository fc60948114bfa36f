// An envelope answer (see response.h) whose data the caller has already
// written as JSON text: a protocol message in its own JSON form keeps its
// escapes, which a parse and a plain write would lose.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/http/context.h"
#include "platform/result/result.h"

namespace platform::http::response {

// code 200, msg, and as data the JSON text `data` byte for byte; the request
// store holds it parsed, as every envelope answer stores its envelope. Text
// that is not one JSON value is refused, answering nothing.
Result<void> OKWritten(Context& c, std::string_view data, std::string_view msg);

}  // namespace platform::http::response
