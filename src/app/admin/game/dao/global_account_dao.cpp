/*
 * Looks up a role's log entries in "transit_logs" and a user's record in "account". GetRoleLog
 * narrows the log by a text match on the raw message, then passes each document of the page
 * through EntryOf, which parses the message and decides on the exact role and time. Paging
 * therefore happens in the database before those checks, so a page can come back short or empty
 * while later pages still hold entries.
 */
#include "app/admin/game/dao/global_account_dao.h"

#include <chrono>
#include <cmath>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "common/service/error.h"

namespace app::admin::game::dao::globalAccountDao {

namespace {

constexpr std::chrono::seconds kRoleLogLimit{5};
constexpr std::chrono::seconds kAccountLimit{3};

// A JSON number taken as an integer, the fraction cut off.
std::optional<int64_t> IntegerOf(const boost::json::value* v) {
  // Doubles count too, so 1700000000.9 reads as 1700000000. The 9.2e18 bound stays below 2^63
  // (about 9.22e18), beyond which the cast to int64_t would be undefined.
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<int64_t>(v->get_uint64());
  if (v->is_double() && std::isfinite(v->get_double()) && std::fabs(v->get_double()) < 9.2e18)
    return static_cast<int64_t>(v->get_double());
  return std::nullopt;
}

// One stored log document: an entry, nothing when it is skipped, or the
// error that ends the look-up.
common::service::Result<std::optional<records::RoleLog>> EntryOf(const platform::mongo::Document& doc, uint64_t role_id,
                                                                 int64_t start, int64_t end) {
  const boost::json::object stored = doc.ToJson();
  const auto* message = stored.if_contains("message");
  // A document without a text message is skipped, but a text that is not a JSON object ends the
  // whole look-up below.
  if (!message || !message->is_string()) return std::nullopt;
  boost::system::error_code ec;
  boost::json::value parsed = boost::json::parse(message->get_string(), ec);
  if (ec) return common::service::Fault("GetRoleLog Unmarshal message err: " + ec.message());
  if (!parsed.is_object())
    return common::service::Fault(std::string("GetRoleLog Unmarshal message err: not an object"));
  const auto* args = parsed.get_object().if_contains("ArgMap");
  if (!args || !args->is_object()) return std::nullopt;
  const auto& arg_map = args->get_object();
  const auto timestamp = IntegerOf(arg_map.if_contains("timestamp"));
  const auto role = IntegerOf(arg_map.if_contains("roleid"));
  if (!timestamp || *timestamp < start || *timestamp > end) return std::nullopt;
  // Both sides go through the same cast to int64_t, so ids above INT64_MAX still compare equal to
  // themselves.
  if (!role || *role != static_cast<int64_t>(role_id)) return std::nullopt;
  records::RoleLog entry;
  // Converted only after the role and time checks, so an ill-formed entry of another role or time
  // cannot fail the look-up.
  if (auto r = platform::record::from_json(*args, entry.ArgMap); !r)
    return common::service::Fault("GetRoleLog Unmarshal to ArgMap struct err: " + r.error().text);
  return entry;
}

}  // namespace

platform::mongo::Document RoleLogFilter(uint64_t role_id) {
  // The game writes the key as "roleid":<number> inside the message text; a
  // longer id with the same leading digits matches too and is dropped when
  // the entry is read.
  platform::mongo::Document filter;
  // The "i" option lets "RoleId":12 match as well, but EntryOf looks up the exact key "roleid", so
  // such a document can count in the total and still be skipped.
  filter.Regex("message", "\"roleid\":" + std::to_string(role_id), "i");
  return filter;
}

common::service::Result<platform::mongo::FindOptions> RoleLogFindOptions(int64_t page) {
  // A skip below zero is refused by a real server but not by every stand-in.
  if (page < 1) return common::service::Fault("page " + std::to_string(page) + " is below 1");
  // Keeps the multiplication below from overflowing. Page 1 skips 0 documents, page 3 skips 1000.
  if (page > INT64_MAX / kRoleLogPageSize)
    return common::service::Fault("page " + std::to_string(page) + " is too large");
  platform::mongo::Document sort;
  // Orders by the document's own "@timestamp", while the time range is checked against "timestamp"
  // inside ArgMap.
  sort.Int32("@timestamp", -1);
  return platform::mongo::FindOptions{
      .skip = (page - 1) * kRoleLogPageSize, .limit = kRoleLogPageSize, .sort = std::move(sort)};
}

platform::mongo::Document AccountByUserId(const std::string& user_id) {
  platform::mongo::Document filter;
  filter.Text("userid", user_id);
  return filter;
}

common::service::Result<RoleLogPage> GetRoleLog(const GameDb& global, uint64_t role_id, int64_t start, int64_t end,
                                                int64_t page) {
  const Reader reader(global, kRoleLogLimit);
  if (!reader.client())
    return common::service::Fault(std::string("GetRoleLog CountDocuments err: no global MongoDB client"));
  const auto filter = RoleLogFilter(role_id);

  RoleLogPage out;
  // Counted before the page number is checked, so a bad page is reported only once the count has
  // succeeded.
  auto total = reader.Count("transit_logs", filter);
  if (!total) return common::service::Fault("GetRoleLog CountDocuments err: " + total.error().text);
  out.total = *total;

  auto options = RoleLogFindOptions(page);
  if (!options) return common::service::Fault("GetRoleLog Find err: " + options.error().text);
  // Set only by the callback, which tells an entry that failed to read from a failure of the find
  // itself; the entry's text is then returned without a Find or Cursor prefix.
  std::string entry_error;
  auto found = reader.Find("transit_logs", filter, *options,
                           [&](const platform::mongo::Document& doc) -> common::service::Result<> {
                             auto entry = EntryOf(doc, role_id, start, end);
                             if (!entry) {
                               entry_error = entry.error().text;
                               return std::unexpected(entry_error);
                             }
                             if (*entry) out.list.push_back(std::move(**entry));
                             return {};
                           });
  if (!found) {
    if (!entry_error.empty()) return common::service::Fault(entry_error);
    return common::service::Fault((found.error().started ? "GetRoleLog Cursor err: " : "GetRoleLog Find err: ") +
                                  found.error().error.text);
  }
  return out;
}

std::optional<records::GlobalAccount> GetAccount(const GameDb& global, const std::string& user_id) {
  if (!global.client) return std::nullopt;
  auto doc = Reader(global, kAccountLimit).FindOne("account", AccountByUserId(user_id));
  // The outer test covers a failed read, the inner one a read that found no account; callers
  // cannot tell them apart.
  if (!doc || !*doc) return std::nullopt;
  return ReadRecord<records::GlobalAccount>(**doc);
}

}  // namespace app::admin::game::dao::globalAccountDao
