// Search records and the query scope MakeCondition.
//
// A search record is a described record whose fields carry `search` tags:
// items separated by ";", each a key and values separated by ":":
//   type    the operator: exact iexact gt gte lt lte in contains icontains
//           startswith istartswith endswith iendswith isnull order left
//   column  the column name        table  the table name
//   join    for "left": the table to join
//   on      for "left": the joined table's column, then the column of `table`
// A field without a tag is itself a search record (its fields resolve into
// the same set); "-" skips the field; a field holding its zero value adds
// nothing. Identifiers come only from the tags, values are bound.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/record.h"
#include "platform/sql/query.h"
#include "platform/sql/value.h"

namespace common::dto {

namespace rec = platform::record;
namespace sql = platform::sql;

// Conditions, order clauses and joins resolved from a search record.
struct ConditionSet {
  struct Condition {
    std::string text;
    std::vector<sql::Arg> args;
  };
  struct Join;
  // Keyed by text: a later field yielding the same text replaces the
  // parameters of the earlier one.
  std::vector<Condition> where;
  std::vector<Condition> or_where;  // filled only by callers, never by tags
  std::vector<std::string> order;
  std::vector<Join> joins;

  void SetWhere(std::string text, std::vector<sql::Arg> args);
};
struct ConditionSet::Join {
  std::string clause;
  ConditionSet set;
};

struct SearchTag {
  std::string_view type, column, table, join;
  std::string_view on_joined, on_table;
};
SearchTag ParseSearchTag(std::string_view tag);

namespace detail {

template <class V>
constexpr bool is_plain() {
  return std::is_arithmetic_v<V> || std::is_same_v<V, std::string> || std::is_same_v<V, rec::Time>;
}

std::string double_text(double v);

// The printed form of a value, as the like operators put it between '%'.
template <class V>
std::string text_of(const V& v) {
  if constexpr (std::is_same_v<V, std::string>)
    return v;
  else if constexpr (std::is_same_v<V, bool>)
    return v ? "true" : "false";
  else if constexpr (std::is_integral_v<V>)
    return std::to_string(v);
  else if constexpr (std::is_floating_point_v<V>)
    return double_text(static_cast<double>(v));
  else if constexpr (std::is_same_v<V, rec::Time>)
    return v.to_rfc3339();
  else if constexpr (rec::is_optional<V>::value)
    return v ? text_of(*v) : std::string("<nil>");
  else if constexpr (rec::is_vector<V>::value) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? " " : "") + text_of(v[i]);
    return out + "]";
  } else
    return {};
}

// Adds the condition or order clause of one operator; false for an operator
// that adds nothing (unknown ones, "left", which the caller handles).
bool apply_operator(sql::Dialect d, const SearchTag& tag, const sql::Arg& value, const std::string& text,
                    ConditionSet& set);
std::string join_clause(sql::Dialect d, const SearchTag& tag);

}  // namespace detail

// A value as the console's messages print it: a list as "[7 3]", "[]".
template <class V>
std::string PlainText(const V& v) {
  return detail::text_of(v);
}

template <rec::Record R>
void ResolveSearch(const R& record, sql::Dialect d, ConditionSet& set) {
  rec::for_each_field<R>([&](const auto& f) {
    using V = typename std::decay_t<decltype(f)>::value_type;
    const V& value = f.of(record);
    const std::string_view tag = f.options.search;
    if constexpr (rec::Record<V>) {
      if (tag.empty()) return ResolveSearch(value, d, set);
    }
    if (tag.empty() || tag == "-") return;
    if (rec::is_zero(value)) return;
    SearchTag t = ParseSearchTag(tag);
    // A tag without column or table means the field's own column in the
    // search record's table.
    const std::string column = t.column.empty() ? rec::column_of(f) : std::string();
    if (t.column.empty()) t.column = column;
    if constexpr (requires { R::kTable; }) {
      if (t.table.empty()) t.table = R::kTable;
    }
    if constexpr (rec::Record<V>) {
      if (t.type != "left") return;
      ConditionSet::Join j;
      j.clause = detail::join_clause(d, t);
      ResolveSearch(value, d, j.set);
      set.joins.push_back(std::move(j));
    } else if constexpr (rec::is_optional<V>::value) {
      if constexpr (detail::is_plain<typename V::value_type>())
        detail::apply_operator(d, t, sql::Arg(*value), detail::text_of(*value), set);
    } else if constexpr (detail::is_plain<V>() || rec::is_vector<V>::value) {
      detail::apply_operator(d, t, sql::Arg(value), detail::text_of(value), set);
    }
  });
}

// A search record of any kind, held by value: what a list request hands to
// MakeCondition.
class Search {
 public:
  Search() = default;
  template <rec::Record R>
  explicit Search(R record)
      : resolve_(std::make_shared<std::function<void(sql::Dialect, ConditionSet&)>>(
            [r = std::move(record)](sql::Dialect d, ConditionSet& set) { ResolveSearch(r, d, set); })) {}
  void Resolve(sql::Dialect d, ConditionSet& set) const {
    if (resolve_) (*resolve_)(d, set);
  }

 private:
  std::shared_ptr<const std::function<void(sql::Dialect, ConditionSet&)>> resolve_;
};

// Adds a resolved set to a query: each join with its conditions (AND), its
// or-conditions (OR) and its order clauses, then the set's own likewise.
void ApplyConditionSet(sql::Query& q, const ConditionSet& set);

// The scope of a search record, in the dialect of the query it is applied
// to (the dialect of the database handle that made it: quotes, and ilike for
// the i-operators on PostgreSQL), or in an explicit dialect.
sql::Scope MakeCondition(Search search);
sql::Scope MakeCondition(Search search, sql::Dialect dialect);
template <rec::Record R>
requires(!std::is_same_v<R, Search>) sql::Scope MakeCondition(const R& record) { return MakeCondition(Search(record)); }

}  // namespace common::dto
