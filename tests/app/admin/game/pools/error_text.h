// The error of a result as text; "" when it succeeded.
#pragma once

#include <string>

#include "platform/result/result.h"

template <class T>
std::string ErrorText(const platform::Result<T>& r) {
  return r ? std::string() : r.error().text;
}
