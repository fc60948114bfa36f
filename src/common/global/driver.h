// The driver name of the first console database set up in the life of the
// process ("mysql", "postgres" or "sqlserver"). The search conditions quote
// identifiers for it. Set once; a reload never changes it.
#pragma once

#include <string>
#include <string_view>

namespace common::global {

// Empty until the first database set-up.
std::string Driver();

// Takes `driver` only while Driver() is empty; later calls change nothing.
void SetDriverIfEmpty(std::string_view driver);

}  // namespace common::global
