// The error of a result as text; "" when it succeeded.
#pragma once

#include <expected>
#include <string>

template <class T>
std::string ErrorText(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}
