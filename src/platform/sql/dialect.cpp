#include "platform/sql/dialect.h"

#include <algorithm>

namespace platform::sql {

std::optional<Dialect> DialectOf(std::string_view driver) {
  if (driver == "mysql") return Dialect::kMysql;
  if (driver == "postgres") return Dialect::kPostgres;
  if (driver == "sqlserver") return Dialect::kSqlServer;
  return std::nullopt;
}

std::string_view DriverName(Dialect d) {
  switch (d) {
    case Dialect::kMysql:
      return "mysql";
    case Dialect::kPostgres:
      return "postgres";
    case Dialect::kSqlServer:
      return "sqlserver";
  }
  return "";
}

void AppendQuoted(std::string& out, Dialect d, std::string_view name) {
  const char q = d == Dialect::kMysql ? '`' : '"';
  out.push_back(q);
  if (name.find(q) == std::string_view::npos) {
    out.append(name);
  } else {
    for (char c : name) {
      if (c == q) out.push_back(q);
      out.push_back(c);
    }
  }
  out.push_back(q);
}

std::string Quote(Dialect d, std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  AppendQuoted(out, d, name);
  return out;
}

std::size_t NextPlaceholderOrQuote(std::string_view sql, std::size_t from) {
  // A plain scan: find_first_of looks each character up in its set with a
  // call of its own, and a statement of many rows is long.
  while (from < sql.size() && sql[from] != '?' && sql[from] != '\'' && sql[from] != '"' && sql[from] != '`') ++from;
  return std::min(from, sql.size());
}

std::string RenderPlaceholders(std::string_view sql, Dialect d, PlaceholderStyle style) {
  std::string out;
  out.reserve(sql.size() + 32);
  int n = 0;
  size_t i = 0;
  while (i < sql.size()) {
    const size_t at = NextPlaceholderOrQuote(sql, i);
    if (at == sql.size()) {
      out.append(sql.substr(i));
      break;
    }
    out.append(sql.substr(i, at - i));
    const char c = sql[at];
    if (c != '?') {
      // Quoted text or identifier: copied as it is, up to its closing quote
      // (a doubled quote closes and reopens at once: the same result).
      const size_t close = sql.find(c, at + 1);
      const size_t end = close == std::string_view::npos ? sql.size() : close + 1;
      out.append(sql.substr(at, end - at));
      i = end;
      continue;
    }
    ++n;
    if (style == PlaceholderStyle::kSoci) {
      out += ":p";
      out += std::to_string(n);
    } else if (d == Dialect::kPostgres) {
      out += '$';
      out += std::to_string(n);
    } else if (d == Dialect::kSqlServer) {
      out += "@p";
      out += std::to_string(n);
    } else {
      out.push_back('?');
    }
    i = at + 1;
  }
  return out;
}

}  // namespace platform::sql
