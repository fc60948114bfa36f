// The error and result types every layer answers with, and the page a
// list step gives.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/result/result.h"

namespace common::service {

using platform::Error;
using platform::Fault;
using platform::Refused;
using platform::Result;

// A page of rows and the count of all the rows its search matched.
template <class M>
struct Page {
  std::vector<M> list;
  int64_t count = 0;
};

}  // namespace common::service
