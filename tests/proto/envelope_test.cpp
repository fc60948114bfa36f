/*
 * Turns hex texts into bytes, gives them to proto::ReadEnvelope and checks that the result is
 * either a refusal or a message with the expected three fields. Fields the reader does not
 * recognise must be kept aside as unknown and counted, not cause a refusal.
 */
#include "proto/envelope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Reads two digits at a time and skips spaces between pairs. A single digit left at the end is
// dropped, and a pair that does not start with a hex digit makes std::stoi throw.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return bytes;
}

struct Fields {
  int64_t server_id;
  uint32_t msg_id;
  std::string data;
  int unknown = 0;  // fields set aside
};

struct Case {
  std::string name;
  std::string hex;
  std::optional<Fields> want;  // nullopt: refused
};

TEST(Envelope, ReadsTheWireForm) {
  // In the MsgId row the varint 82 80 80 80 10 is 2 + (16 << 28) = 2^32 + 2, of which the low 32
  // bits leave 2. The row with bytes ff 00 gives its length explicitly, because a plain literal
  // would end at the zero byte.
  const std::vector<Case> kCases = {
      {"three fields", "08 05 10 02 1a 03 61 62 63", Fields{5, 2, "abc"}},
      {"empty input", "", Fields{0, 0, ""}},
      {"negative id in ten bytes", "08 ff ff ff ff ff ff ff ff ff 01", Fields{-1, 0, ""}},
      {"MsgId keeps its low 32 bits", "10 82 80 80 80 10", Fields{0, 2, ""}},
      {"undeclared field 4 set aside", "08 05 20 07 10 02 1a 01 7a", Fields{5, 2, "z", 1}},
      {"last value wins", "08 01 08 02 1a 01 61 1a 01 62", Fields{2, 0, "b"}},
      {"wrong wire type set aside", "0a 01 61 10 03", Fields{0, 3, "", 1}},
      {"data is any bytes", "1a 02 ff 00", Fields{0, 0, std::string("\xff\x00", 2)}},
      {"truncated varint", "08", std::nullopt},
      {"length past the end", "1a 05 61", std::nullopt},
      {"eleven-byte varint", "08 ff ff ff ff ff ff ff ff ff ff 01", std::nullopt},
      {"field number zero", "00 01", std::nullopt},
      {"group end without start", "0c", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto read = proto::ReadEnvelope(FromHex(c.hex));
    if (!c.want) {
      EXPECT_FALSE(read);
      continue;
    }
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->serverid(), c.want->server_id);
    EXPECT_EQ(read->msgid(), c.want->msg_id);
    EXPECT_EQ(read->data(), c.want->data);
    // Counts the top-level fields kept aside, which shows that an undeclared number or a wrong
    // wire type was preserved and not silently dropped.
    EXPECT_EQ(read->GetReflection()->GetUnknownFields(*read).field_count(), c.want->unknown);
  }
}

}  // namespace
