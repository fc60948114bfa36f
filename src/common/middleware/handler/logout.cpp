#include <boost/json.hpp>

#include "common/middleware/handler/handler.h"

namespace common::middleware::handler {

void LogOut(platform::http::Context& c) { c.Json(200, boost::json::object{{"code", 200}, {"msg", "退出成功"}}); }

}  // namespace common::middleware::handler
