// Failures of the record layer, as values.
#pragma once

#include <expected>
#include <string>

namespace platform::sql {

struct Error {
  enum class Kind {
    kNotFound,   // a single-record read matched no row
    kConnect,    // no connection could be had
    kStatement,  // the database refused or failed a statement
    kUsage,      // the caller asked for something the layer does not do
  };
  Kind kind = Kind::kStatement;
  // The database's own message, without the statement's bound values.
  std::string message;
  // The server could not be reached, or the connection died under the
  // statement (its time ran out, the server went away): no answer of the
  // server's, unlike a refusal.
  bool lost = false;

  bool NotFound() const { return kind == Kind::kNotFound; }
};

inline constexpr const char* kRecordNotFound = "record not found";

template <class T>
using Result = std::expected<T, Error>;

}  // namespace platform::sql
