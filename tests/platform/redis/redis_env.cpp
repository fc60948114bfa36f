#include "redis_env.h"

#include "loopback.h"

namespace redistest {

int ClosedPort() { return testsupport::ReservePort(); }

}  // namespace redistest
