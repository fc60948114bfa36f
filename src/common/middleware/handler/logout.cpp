/*
 * Records the logout in the login log under the request's user name, then answers with a fixed
 * success body.
 */
#include <boost/json.hpp>

#include "common/middleware/auth/claims.h"
#include "common/middleware/auth/login.h"
#include "common/middleware/handler/handler.h"

namespace common::middleware::handler {

void LogOut(global::Runtime& runtime, platform::http::Context& c) {
  LoginLogToDB(runtime, c, "2", "退出成功", GetUserName(c));
  c.Json(200, boost::json::object{{"code", 200}, {"msg", "退出成功"}});
}

}  // namespace common::middleware::handler
