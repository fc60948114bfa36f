// Random (version 4) UUIDs in their 36-character text form.
#pragma once

#include <string>

namespace platform::uuid {

// "3f1c2a9e-5b7d-4c1e-9a2f-0d4e6b8c1a3f": lower-case hex, hyphens at 8-4-4-4-12.
std::string NewRandom();

}  // namespace platform::uuid
