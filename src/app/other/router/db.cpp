#include "app/other/router/router.h"

namespace app::other::router {

// The routes of the table metadata of the generator's database are registered here.
void registerDBRouter(RouterGroup&, const JwtMiddleware&) {}

}  // namespace app::other::router
