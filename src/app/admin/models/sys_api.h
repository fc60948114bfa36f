// The API registry: one row per route of the server, with its handler's
// name and a title from the API document.
#pragma once

#include <boost/json.hpp>
#include <expected>
#include <string>
#include <string_view>

#include "common/global/runtime.h"
#include "common/models/models.h"
#include "common/service/error.h"
#include "platform/queue/queue.h"

namespace app::admin::models {

struct SysApi : common::models::Stored<SysApi>,
                common::models::Model,
                common::models::ModelTime,
                common::models::ControlBy {
  std::string Handle;  // the route's handler name
  std::string Title;   // summary from the API document
  std::string Path;    // route pattern as registered (":name" parameters)
  std::string Action;  // HTTP method in capitals
  std::string Type;    // kind of interface; never filled by the registry refresh

  static constexpr std::string_view kTable = "sys_api";
  static constexpr auto kFields =
      std::tuple_cat(Model::kFields,
                     std::tuple{BRANDEL_FIELD(SysApi, Handle, {.size = 128}),
                                BRANDEL_FIELD(SysApi, Title, {.size = 128}), BRANDEL_FIELD(SysApi, Path, {.size = 128}),
                                BRANDEL_FIELD(SysApi, Action, {.size = 16}), BRANDEL_FIELD(SysApi, Type, {.size = 16})},
                     ModelTime::kFields, ControlBy::kFields);
};

// The file the registry refresh takes its titles from, under the working folder.
inline constexpr std::string_view kApiDocumentPath = "docs/swagger.json";

// The key of a route path in the API document: the last ":name" parameter
// written as "{name}" ("/api/v1/post/:id" -> "/api/v1/post/{id}"); earlier
// parameters keep their colon form.
std::string ApiDocumentKey(std::string_view path);

// The summary of `method` on path key `key` in a parsed API document:
// paths -> key -> method in lower case -> "summary"; empty when a level is
// missing or not an object, or the summary is not a text.
std::string ApiTitle(const boost::json::value& document, std::string_view key, std::string_view method);

// Consumer of "api_check_queue": for every console database of `runtime` and every route of the message's "List",
// creates the "sys_api" row of that path and method when no live row has them. HEAD routes are left out but for the
// static-file, document and generator paths. A database error ends the run with "Models SaveSysApi error: <text> \r\n "
// (the queue hands the message over again; the rows made stay, and a
// second run adds nothing).
common::service::Result<> SaveSysApi(const common::global::Runtime& runtime, const platform::queue::Message& message);

}  // namespace app::admin::models
