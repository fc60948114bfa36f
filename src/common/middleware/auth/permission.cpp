/*
 * Decides whether the caller's role may use the requested path and method. The checks run from
 * cheapest to dearest: the "admin" role key, then the fixed exclusion list, then the policy engine
 * of the request's host. Returning without writing an answer lets the request go on. LoadPolicy
 * finds its engine through the same look-up, so a reload acts on the engine that the check
 * consults for that host.
 */
#include "common/middleware/auth/permission.h"

#include <stdexcept>

#include "common/middleware/auth/auth.h"
#include "common/middleware/middleware.h"
#include "platform/http/response.h"
#include "platform/log/log.h"
#include "platform/result/result.h"

namespace common::middleware {

namespace {

constexpr std::string_view kRefusal = "对不起，您没有该接口访问权限，请联系管理员";

// The engine the chain's database step stored for the request's host.
std::shared_ptr<platform::policy::Engine> engine_for(const platform::http::Context& c) { return RequestPolicy(c); }

void check_role(platform::http::Context& c) {
  const auto& log = c.Log();
  const Claims* claims = ExtractClaims(c);
  // Only behind the token check, which always stores the claims: anything
  // else is a wiring fault that the recovery step answers.
  if (!claims) throw std::logic_error("role check without login claims");
  // A missing or non-string claim gives an empty role key; the request is not refused here, so the
  // exclusion list can still admit it.
  const auto* role = claims->if_contains("rolekey");
  const std::string role_key = role && role->is_string() ? std::string(role->get_string()) : std::string();
  if (role && role->is_string() && role_key == "admin") return;

  const std::string& path = c.Path();
  const std::string& method = c.Method();
  // The patterns take parameters: GET "/api/v1/roleMenuTreeselect/3" matches the entry ending in
  // ":roleId".
  for (const auto& entry : kCasbinExclude) {
    if (entry.Method == method && platform::policy::KeyMatch2(path, entry.Url)) {
      log.Info("Casbin exclusion, no validation method:" + method + " path:" + path);
      return;
    }
  }

  auto engine = engine_for(c);
  // A host without an engine is turned into a Fault, so it takes the same 500 branch as a failed
  // Enforce and is never admitted.
  auto allowed = engine ? engine->Enforce(role_key, path, method)
                        : platform::Result<bool>(platform::Fault("no access-policy engine for this host"));
  if (!allowed) {
    log.Error("AuthCheckRole error:" + allowed.error().text + " method:" + method + " path:" + path);
    return platform::http::response::Error(c, 500, allowed.error().text);
  }
  if (*allowed) {
    log.Info("isTrue: true role: " + role_key + " method: " + method + " path: " + path);
    return;
  }
  log.Warn("isTrue: false role: " + role_key + " method: " + method + " path: " + path +
           " message: 当前request无权限，请管理员确认！");
  // Written directly, not through the envelope.
  c.AbortWithStatusJson(200, boost::json::object{{"code", 403}, {"msg", kRefusal}});
}

}  // namespace

platform::http::Handler AuthCheckRole() { return platform::http::Handler("AuthCheckRole", check_role); }

platform::Result<std::shared_ptr<platform::policy::Engine>> LoadPolicy(const platform::http::Context& c) {
  auto engine = engine_for(c);
  if (!engine) {
    c.Log().Error("casbin rbac_model or policy init error, no access-policy engine for this host ");
    return std::unexpected("no access-policy engine for this host");
  }
  auto loaded = engine->LoadPolicy();
  if (!loaded) c.Log().Error("casbin rbac_model or policy init error, " + loaded.error().text + " ");
  // transform passes a load error through unchanged and swaps a success for the engine itself.
  return loaded.transform([&] { return engine; });
}

}  // namespace common::middleware
