/*
 * Compares the user id stored in a token's claims with the id in the request path. The claim is
 * first reduced to a signed 64-bit integer, then written as decimal text and compared exactly.
 */
#include "app/admin/router/ws_identity.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/http/response.h"

namespace app::admin::router {

namespace {

constexpr std::string_view kRefusal = "对不起，您没有该接口访问权限，请联系管理员";

// Numbers come back from a parsed token as floating-point values.
std::optional<std::int64_t> identity_of(const common::middleware::Claims& claims) {
  // A missing claim, a string, a fraction or an out-of-range number all end as nullopt, which
  // matches no id.
  const auto* v = claims.if_contains("identity");
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->as_int64();
  if (v->is_uint64() && v->as_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->as_uint64());
  if (v->is_double()) {
    const double d = v->as_double();
    // Below 2^53 a double holds whole numbers exactly, so the cast loses nothing: 7.0 gives 7,
    // while 7.5 is rejected. The range test must come before the cast.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

bool IdentityMatches(const common::middleware::Claims& claims, std::string_view id) {
  const auto identity = identity_of(claims);
  // The comparison is on text, so identity 7 matches "7" but not "07" or "+7".
  return identity && std::to_string(*identity) == id;
}

platform::http::Handler WsIdentityCheck() {
  return platform::http::Handler("WsIdentityCheck", [](platform::http::Context& c) {
    const auto* claims = common::middleware::ExtractClaims(c);
    if (claims && IdentityMatches(*claims, c.Param("id"))) return;
    platform::http::response::CodeMsg(c, 403, kRefusal);
  });
}

}  // namespace app::admin::router
