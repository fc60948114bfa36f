// The first byte picks the reader, the rest is its input. A JSON text that
// reads must write a text that reads again and writes the same.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/protojson/protojson.h"
#include "proto/envelope.h"
#include "proto/registration.h"

namespace {

namespace protojson = platform::protojson;

void RoundTrip(std::string_view type, std::string_view input) {
  const auto* prototype = proto::FindMessageType(type);
  if (!prototype) std::abort();
  std::unique_ptr<google::protobuf::Message> message(prototype->New());
  protojson::Presence presence;
  auto read = protojson::Read(input, *message, presence);
  if (!read || !*read) return;
  const std::string written = protojson::Write(*message, presence);
  auto again = protojson::Read(written, *message, presence);
  if (!again || !*again || protojson::Write(*message, presence) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = proto::RegisterAll().has_value();
  if (!registered) std::abort();
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      (void)proto::ReadEnvelope(input);
      break;
    case 1:
      RoundTrip("gm.GetRoleAllInfoS2S", input);
      break;
    case 2:
      RoundTrip("common.ServerRoleInfo", input);
      break;
    default:
      RoundTrip("common.ItemInfo", input);
      break;
  }
  return 0;
}
