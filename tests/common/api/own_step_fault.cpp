// An area whose own step is misspelt, or given without being named in its
// kOwnSteps, must not compile; the control case, named and spelt right,
// compiles. Built by the tests of CMakeLists.txt, one case at a time.
#include "app/admin/apis/sys_post.h"

namespace {

struct Area : common::api::StoredArea<Area, app::admin::models::SysPost> {
  using PageReq = app::admin::service::dto::SysPostPageReq;
  using InsertReq = app::admin::service::dto::SysPostInsertReq;
  using UpdateReq = app::admin::service::dto::SysPostUpdateReq;
  static constexpr common::api::Options kOptions{.name = "Area"};
#if defined(OWN_STEP_MISSPELT)
  static constexpr unsigned kOwnSteps = common::api::kOwnGet;
  static Result<> Gte(Api&, GetReq&) { return boost::json::value(); }
#elif defined(OWN_STEP_UNNAMED)
  static Result<> Get(Api&, GetReq&) { return boost::json::value(); }
#else
  static constexpr unsigned kOwnSteps = common::api::kOwnGet;
  static Result<> Get(Api&, GetReq&) { return boost::json::value(); }
#endif
};

}  // namespace

void MountArea(platform::http::RouterGroup& g) { common::api::CrudRoutes<Area>(g); }
