#include "app/admin/apis/welcome.h"

#include "app/admin/apis/not_available.h"

namespace app::admin::apis {

void Quoril(platform::http::Context& c) { NotAvailable(c, "the welcome page"); }

}  // namespace app::admin::apis
