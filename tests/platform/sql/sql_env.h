// The test servers' data sources, from the environment that
// `scripts/services start` exports. A missing variable fails the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/sql/dialect.h"

namespace sqltest {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) {
    ADD_FAILURE() << name << " is not set: run eval \"$(scripts/services start)\" first";
    return {};
  }
  return v;
}

inline std::string SourceFor(platform::sql::Dialect d) {
  return Env(d == platform::sql::Dialect::kMysql ? "BRANDEL_MYSQL_SOURCE" : "BRANDEL_PG_SOURCE");
}

// A table name no other test process uses at the same time.
inline std::string UniqueTable(const std::string& stem) {
  static std::atomic<int> n{0};
  return "test_" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
}

}  // namespace sqltest
