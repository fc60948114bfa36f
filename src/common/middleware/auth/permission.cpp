#include "common/middleware/auth/permission.h"

namespace common::middleware {

platform::http::Handler AuthCheckRole() {
  return platform::http::Handler("AuthCheckRole", [](platform::http::Context&) {});
}

}  // namespace common::middleware
