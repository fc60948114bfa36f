// Bound values as short texts, so that expected parameters read as a list.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/sql/value.h"

namespace sqltest {

// A string comes back in single quotes with its own quotes left as they are, so the text true
// shows as 'true' and can't be mistaken for the bool. A Time shows as the bare word time, so
// expected lists don't depend on the clock.
inline std::string Show(const platform::sql::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using V = std::decay_t<decltype(x)>;
        // The bool branch must come before the last one, since std::to_string would turn true into
        // "1".
        if constexpr (std::is_same_v<V, std::monostate>)
          return "NULL";
        else if constexpr (std::is_same_v<V, bool>)
          return x ? "true" : "false";
        else if constexpr (std::is_same_v<V, std::string>)
          return "'" + x + "'";
        else if constexpr (std::is_same_v<V, platform::sql::Time>)
          return "time";
        else
          return std::to_string(x);
      },
      v);
}

inline std::vector<std::string> Show(const std::vector<platform::sql::Value>& vs) {
  std::vector<std::string> out;
  for (const auto& v : vs) out.push_back(Show(v));
  return out;
}

}  // namespace sqltest
