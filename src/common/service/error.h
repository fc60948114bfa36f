// Why a step has no value. A refusal is the caller's request that cannot be
// done as asked (a row that is missing or out of the caller's reach, a
// request the step turns down); any other failure is a fault. Each boundary
// that answers a step decides how the two kinds are answered; the text is
// the same for both.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace common::service {

struct Error {
  enum class Kind { kFault, kRefusal };

  std::string text;
  Kind kind = Kind::kFault;

  Error() = default;
  // A text alone is a fault, so that a step's failure passes on unchanged.
  Error(std::string text, Kind kind = Kind::kFault) : text(std::move(text)), kind(kind) {}

  bool refused() const { return kind == Kind::kRefusal; }
};

// What a step gives: its value, or why there is none.
template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fault(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Refused(std::string text) {
  return std::unexpected(Error(std::move(text), Error::Kind::kRefusal));
}

}  // namespace common::service
