/*
 * Reads single claims from the object that the token check left in the request's context. Each
 * getter but GetUserIdStr hands its own name and the claim's to a typed reader, and all look-ups
 * pass through claim(), which warns when the claim is absent. Where no token check ran there are
 * no claims at all, so every getter warns and returns its zero value.
 */
#include "common/middleware/auth/claims.h"

#include "common/middleware/auth/auth.h"
#include "platform/json/time.h"
#include "platform/jwt/jwt.h"
#include "platform/log/log.h"

namespace common::middleware {

namespace {

const boost::json::value* claim(const platform::http::Context& c, std::string_view reader, std::string_view name) {
  const Claims* claims = ExtractClaims(c);
  const boost::json::value* v = claims ? claims->if_contains(name) : nullptr;
  if (!v) {
    std::string line = platform::record::local_now_text('-');
    line += " [WARING] ";
    line += c.Method();
    line += ' ';
    line += c.Path();
    line += ' ';
    line += reader;
    line += " 缺少 ";
    line += name;
    // The path comes from the client, so control characters are escaped to keep the warning on one
    // line; the newline is added afterwards so that it is not escaped itself.
    line = platform::log::EscapeControls(line);
    line += '\n';
    platform::log::StdoutWrite(line);
  }
  return v;
}

int64_t int_claim(const platform::http::Context& c, std::string_view reader, std::string_view name) {
  // A non-null result also proves that the claims exist, so the dereference below holds. A claim
  // that is present but not readable as an integer gives 0 without a warning.
  if (!claim(c, reader, name)) return 0;
  return platform::jwt::IntClaim(*ExtractClaims(c), name).value_or(0);
}

std::string text_claim(const platform::http::Context& c, std::string_view reader, std::string_view name) {
  const auto* v = claim(c, reader, name);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

const Claims* ExtractClaims(const platform::http::Context& c) { return c.Get<Claims>(kJwtPayloadKey); }

int64_t GetUserId(const platform::http::Context& c) { return int_claim(c, "GetUserId", "identity"); }
std::string GetUserIdStr(const platform::http::Context& c) {
  // An absent claim gives the empty text, while one that is present but unreadable gives "0".
  if (!claim(c, "GetUserIdStr", "identity")) return {};
  return std::to_string(platform::jwt::IntClaim(*ExtractClaims(c), "identity").value_or(0));
}
std::string GetUserName(const platform::http::Context& c) { return text_claim(c, "GetUserName", "nice"); }
std::string GetRoleKey(const platform::http::Context& c) { return text_claim(c, "GetRoleKey", "rolekey"); }
int64_t GetRoleId(const platform::http::Context& c) { return int_claim(c, "GetRoleId", "roleid"); }

}  // namespace common::middleware
