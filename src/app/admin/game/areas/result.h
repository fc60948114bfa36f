// What the game areas' service steps give back: a value, or why there is
// none. A refusal is the caller's request that cannot be done as asked (the
// console answers it with HTTP 400 and {"error": text}); any other failure
// is a fault, which each handler answers its own way.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace app::admin::game::areas {

struct Error {
  std::string text;
  bool refused = false;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fault(std::string text) { return std::unexpected(Error{std::move(text)}); }
inline std::unexpected<Error> Refused(std::string text) { return std::unexpected(Error{std::move(text), true}); }

}  // namespace app::admin::game::areas
