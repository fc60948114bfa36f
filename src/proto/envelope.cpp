/*
 * Parses the bytes straight into the generated message; the size is checked first because
 * ParseFromArray takes an int, and a larger length would be mangled by the cast.
 */
#include "proto/envelope.h"

#include <limits>
#include <string>

namespace proto {

platform::Result<msg::RequestCommonInterMsg> ReadEnvelope(std::string_view bytes) {
  msg::RequestCommonInterMsg envelope;
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::unexpected("message-bus envelope too long");
  if (!envelope.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
    return std::unexpected("message-bus envelope is not a well-formed " + envelope.GetTypeName());
  return envelope;
}

}  // namespace proto
