// The order of dotted version texts such as "1.2", "v1.10" or "2-0-1", as
// the game writes its guide steps and client versions.
#pragma once

#include <string_view>

namespace platform::version {

// Negative when a comes before b, 0 when they are equal, positive after.
// Every "v" and "V" is dropped and "-" reads as "."; the parts between the
// dots compare as decimal numbers (a part that is no number counts as 0),
// the first differing part decides, and a list of parts that is a prefix of
// the other comes first: 1.2 < 1.10, 1.0 < 1.0.0, v1.2 == 1.2.
int Compare(std::string_view a, std::string_view b);

// Compare as the "less" of a sort.
inline bool Less(std::string_view a, std::string_view b) { return Compare(a, b) < 0; }

}  // namespace platform::version
