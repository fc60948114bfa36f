// Link tables (rows of two keys that join a record to the records it owns,
// such as a role and its menus) and the keyed reads around them. A link row
// kind names its table in `kTable`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <ranges>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/service/service.h"

namespace common::service {

// The member `m` of each of `rows`, in order.
template <std::ranges::range Rows, class Member>
auto MembersOf(const Rows& rows, Member m) {
  std::vector<std::decay_t<decltype((*std::ranges::begin(rows)).*m)>> out;
  out.reserve(std::ranges::size(rows));
  for (const auto& r : rows) out.push_back(r.*m);
  return out;
}
template <class R, class E, class Member>
auto MembersOf(const std::expected<std::vector<R>, E>& rows, Member m)
    -> std::expected<decltype(MembersOf(*rows, m)), E> {
  if (!rows) return std::unexpected(rows.error());
  return MembersOf(*rows, m);
}

// The live rows of M among `ids`, by key, as records of kind R; none (and
// nothing read) for an empty list.
template <class M, class R = M>
sql::Result<std::vector<R>> Among(sql::Executor& db, const std::vector<int64_t>& ids,
                                  const platform::log::Logger& log) {
  std::vector<R> rows;
  if (ids.empty()) return rows;
  sql::Query q = M{}.NewQuery(db.dialect());
  q.WhereKey(ids).Order(q.Column(q.table(), q.key()));
  if (auto read = db.Find(q, rows, log); !read) return std::unexpected(read.error());
  return rows;
}

template <class Link>
sql::Query LinksOf(sql::Dialect d) {
  return sql::From<Link>(d, std::string(Link::kTable));
}

// Deletes the links whose `column` holds `key`.
template <class Link>
sql::Result<void> Unlink(sql::Executor& db, std::string_view column, int64_t key, const platform::log::Logger& log) {
  sql::Query q = LinksOf<Link>(db.dialect());
  q.Where(q.Column(q.table(), column) + " = ?", {key});
  if (auto removed = db.Delete(q, log); !removed) return std::unexpected(removed.error());
  return {};
}

// Creates the link {owner, target} of `owner` to each of `targets`, in
// order; the first failure ends it.
template <class Link>
sql::Result<void> LinkEach(sql::Executor& db, int64_t owner, const std::vector<int64_t>& targets,
                           const platform::log::Logger& log) {
  for (int64_t target : targets) {
    Link link{owner, target};
    if (auto made = db.Create(Link::kTable, link, log); !made) return made;
  }
  return {};
}

// How a link table joins an owner record to its targets: the owner's key,
// the link table's column and member that hold it, the link's member that
// holds the target's key, and the target's key.
template <class Owner, class Link, class Target>
struct LinkedBy {
  int64_t Owner::*owner_key;
  std::string_view owner_column;
  int64_t Link::*link_owner;
  int64_t Link::*link_target;
  int64_t Target::*target_key;
};

// Gives each of `owners` the live targets it is linked to, in the targets'
// key order, through `add(owner, target)`: one read of the owners' links,
// one of the targets they name. Nothing is read for no owners.
template <class Owner, class Link, class Target, class Add>
Result<> AttachLinked(sql::Executor& db, std::type_identity_t<std::span<Owner>> owners,
                      const LinkedBy<Owner, Link, Target>& by, const Add& add, const platform::log::Logger& log) {
  if (owners.empty()) return {};
  sql::Query q = LinksOf<Link>(db.dialect());
  q.Where(q.Column(q.table(), by.owner_column) + " IN (?)", {sql::Arg(MembersOf(owners, by.owner_key))});
  std::vector<Link> links;
  if (auto read = db.Find(q, links, log); !read) return std::unexpected(read.error().message);
  if (links.empty()) return {};

  std::map<int64_t, std::set<int64_t>> linked;
  std::vector<int64_t> keys = MembersOf(links, by.link_target);
  for (const auto& l : links) linked[l.*by.link_owner].insert(l.*by.link_target);
  std::ranges::sort(keys);
  keys.erase(std::ranges::unique(keys).begin(), keys.end());
  auto targets = Among<Target>(db, keys, log);
  if (!targets) return std::unexpected(targets.error().message);
  for (auto& owner : owners) {
    const auto found = linked.find(owner.*by.owner_key);
    if (found == linked.end()) continue;
    for (const auto& target : *targets)
      if (found->second.contains(target.*by.target_key)) add(owner, target);
  }
  return {};
}

}  // namespace common::service
