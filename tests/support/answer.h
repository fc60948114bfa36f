// Reading the console's JSON answers in tests.
#pragma once

#include <boost/json.hpp>
#include <string>

namespace testsupport {

// The answer's "msg" (empty when the answer has none).
inline std::string Msg(const boost::json::value& answer) {
  const auto* m = answer.is_object() ? answer.as_object().if_contains("msg") : nullptr;
  return m && m->is_string() ? std::string(m->get_string()) : std::string();
}

}  // namespace testsupport
