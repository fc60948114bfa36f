/*
 * Turns a message listing the server's routes into rows of the route registry. SaveSysApi reads
 * the list, loads the API document once, then passes the routes that recorded keeps to
 * record_route for each database. There ApiDocumentKey and ApiTitle find the title, and a count by
 * path and action decides whether a row is inserted. A row already present is left as it is, so a
 * title changed later in the document does not reach it.
 */
#include "app/admin/models/sys_api.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/global/runtime.h"
#include "common/service/error.h"
#include "platform/json/json.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace app::admin::models {

namespace rec = platform::record;
namespace sql = platform::sql;

namespace {

// One entry of the route list that the server sends at start.
struct Route {
  std::string HttpMethod, RelativePath, Handler;
  static constexpr auto kFields = std::tuple{rec::field(&Route::HttpMethod, "HttpMethod", {.json = "HttpMethod"}),
                                             rec::field(&Route::RelativePath, "RelativePath", {.json = "RelativePath"}),
                                             rec::field(&Route::Handler, "Handler", {.json = "Handler"})};
};
struct RouteList {
  std::vector<Route> List;
  static constexpr auto kFields = std::tuple{rec::field(&RouteList::List, "List", {.json = "List"})};
};

// The cast is needed because std::isalnum is undefined for negative values, which a plain char may
// hold for non-ASCII bytes.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// HEAD routes are noise in the registry, except where files are served.
bool recorded(const Route& r) {
  if (r.HttpMethod != "HEAD") return true;
  // Each part may stand anywhere in the path. "/static/" needs its closing slash, so a HEAD route
  // "/static" is left out, while "/sys/tables/page" is kept.
  for (std::string_view part : {"/swagger/", "/static/", "/form-generator/", "/sys/tables"})
    if (r.RelativePath.find(part) != std::string::npos) return true;
  return false;
}

// A missing or unreadable document is no failure: the titles stay empty.
boost::json::value read_document() {
  std::ifstream in{std::string(kApiDocumentPath), std::ios::binary};
  if (!in) return nullptr;
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = platform::json::parse(text.str());
  // Text that does not parse becomes null, as a missing file does; ApiTitle then stops at its
  // first object check and returns an empty title.
  return parsed ? std::move(*parsed) : boost::json::value(nullptr);
}

std::unexpected<common::service::Error> db_failure(const std::string& text) {
  return common::service::Fault("Models SaveSysApi error: " + text + " \r\n ");
}

sql::Result<void> record_route(sql::Database& db, const Route& route, const boost::json::value& document) {
  const auto& log = db.OwnLog();
  SysApi row;
  row.Path = route.RelativePath;
  row.Action = route.HttpMethod;
  row.Handle = route.Handler;
  row.Title = ApiTitle(document, ApiDocumentKey(route.RelativePath), route.HttpMethod);
  // The row must hold what the next run looks for, so the lookup uses the
  // texts as the columns keep them.
  rec::cut_to_sizes(row);
  sql::Query q = row.NewQuery(db.dialect());
  q.Where(q.Column(q.table(), "path") + " = ?", {row.Path}).Where(q.Column(q.table(), "action") + " = ?", {row.Action});
  auto held = db.Count(q, log);
  if (!held) return std::unexpected(held.error());
  if (*held > 0) return {};
  return db.Create(row.TableName(), row, log);
}

}  // namespace

std::string ApiDocumentKey(std::string_view path) {
  // The last "/:" that a word character follows; the parameter is its run
  // of word characters.
  for (size_t i = path.size(); i-- > 0;) {
    // The length test comes before the reads at i + 1 and i + 2, so a path ending in "/:" is
    // passed over without reading beyond its end.
    if (path[i] != '/' || i + 2 >= path.size() || path[i + 1] != ':' || !word_char(path[i + 2])) continue;
    size_t end = i + 2;
    while (end < path.size() && word_char(path[end])) ++end;
    // For "/a/:id/b", i is 2 and end is 6: "/a", "/{", "id", "}" and "/b" give "/a/{id}/b".
    std::string key(path.substr(0, i));
    key += "/{";
    key += path.substr(i + 2, end - i - 2);
    key += "}";
    key += path.substr(end);
    return key;
  }
  return std::string(path);
}

std::string ApiTitle(const boost::json::value& document, std::string_view key, std::string_view method) {
  std::string lower(method);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The pointer walks down inside `document` without copying; only the summary text is copied out.
  const boost::json::value* v = &document;
  for (std::string_view step : {std::string_view("paths"), key, std::string_view(lower)}) {
    if (!v->is_object()) return {};
    const auto& o = v->get_object();
    auto it = o.find(step);
    if (it == o.end()) return {};
    v = &it->value();
  }
  if (!v->is_object()) return {};
  const auto* summary = v->get_object().if_contains("summary");
  return summary && summary->is_string() ? std::string(summary->get_string()) : std::string();
}

common::service::Result<> SaveSysApi(const common::global::Runtime& runtime, const platform::queue::Message& message) {
  RouteList routes;
  // An unreadable list ends the run before any database is touched.
  if (auto read = rec::from_json(boost::json::value(message.values), routes); !read)
    return std::unexpected(read.error().text);
  const boost::json::value document = read_document();
  for (const auto& [host, db] : runtime.GetDb()) {
    if (!db) continue;
    for (const Route& route : routes.List) {
      if (!recorded(route)) continue;
      // The first database error also leaves the remaining routes and databases unvisited in this
      // run.
      if (auto done = record_route(*db, route, document); !done) return db_failure(done.error().message);
    }
  }
  return {};
}

}  // namespace app::admin::models
