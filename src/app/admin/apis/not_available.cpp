/*
 * Writes the same 501 as HTTP status and as body code, then aborts the request's context.
 */
#include "app/admin/apis/not_available.h"

#include <boost/json.hpp>
#include <string>

namespace app::admin::apis {

void NotAvailable(platform::http::Context& c, std::string_view what) {
  c.Json(501, boost::json::object{{"code", 501}, {"msg", std::string(what) + " is not available yet"}});
  c.Abort();
}

}  // namespace app::admin::apis
