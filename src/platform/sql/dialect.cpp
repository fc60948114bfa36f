#include "platform/sql/dialect.h"

namespace platform::sql {

std::optional<Dialect> DialectOf(std::string_view driver) {
  if (driver == "mysql") return Dialect::kMysql;
  if (driver == "postgres") return Dialect::kPostgres;
  if (driver == "sqlserver") return Dialect::kSqlServer;
  return std::nullopt;
}

std::string_view DriverName(Dialect d) {
  switch (d) {
    case Dialect::kMysql: return "mysql";
    case Dialect::kPostgres: return "postgres";
    case Dialect::kSqlServer: return "sqlserver";
  }
  return "";
}

std::string Quote(Dialect d, std::string_view name) {
  const char q = d == Dialect::kMysql ? '`' : '"';
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back(q);
  for (char c : name) {
    if (c == q) out.push_back(q);
    out.push_back(c);
  }
  out.push_back(q);
  return out;
}

std::string RenderPlaceholders(std::string_view sql, Dialect d, PlaceholderStyle style) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote reopens at once: same result
      out.push_back(c);
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      out.push_back(c);
      continue;
    }
    if (c != '?') {
      out.push_back(c);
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
  }
  return out;
}

}  // namespace platform::sql
