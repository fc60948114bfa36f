// What differs between the console databases' SQL: identifier quotes,
// placeholders and paging.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::sql {

enum class Dialect { kMysql, kPostgres, kSqlServer };

// "mysql", "postgres", "sqlserver"; nullopt for any other name.
std::optional<Dialect> DialectOf(std::string_view driver);
std::string_view DriverName(Dialect d);

// `name` in the dialect's identifier quotes: `name` for mysql, "name" for
// the others. A quote character inside the name is doubled, so a name can
// never close its quotes (names come from record descriptions anyway).
std::string Quote(Dialect d, std::string_view name);
void AppendQuoted(std::string& out, Dialect d, std::string_view name);

// How the '?' markers of a statement are written out.
enum class PlaceholderStyle {
  kNative,  // as the server sees them: ? (mysql), $1.. (postgres), @p1.. (sqlserver)
  kSoci,    // :p1.. for the client library, which maps them per backend
};

// Rewrites every '?' marker outside quoted text and quoted identifiers.
std::string RenderPlaceholders(std::string_view sql, Dialect d, PlaceholderStyle style);

// Where the next "?" or quote (', ", `) of a statement's text lies at or
// after `from`; the text's size when there is none.
std::size_t NextPlaceholderOrQuote(std::string_view sql, std::size_t from);

}  // namespace platform::sql
