// What the game areas' service steps give back: a value, or why there is
// none. A refusal is the caller's request that cannot be done as asked (the
// console answers it with HTTP 400 and {"error": text}); any other failure
// is a fault, which each handler answers its own way.
#pragma once

#include <expected>

#include "common/service/error.h"

namespace app::admin::game::areas {

using common::service::Error;
using common::service::Fault;
using common::service::Refused;

using common::service::Result;

}  // namespace app::admin::game::areas
