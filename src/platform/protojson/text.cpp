/*
 * Converts bytes to quoted base64 and back, and makes excerpts of text for error messages. The
 * decoder is strict: wrong length, foreign characters, misplaced padding or nonzero spare bits
 * give nullopt. It expects the text without the quotes that the encoder adds.
 */
#include "platform/protojson/text.h"

#include <array>
#include <cstdint>

namespace platform::protojson {

namespace {

constexpr char kHex[] = "0123456789abcdef";

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void AppendBase64(std::string_view bytes, std::string& out) {
  out += '"';
  size_t i = 0;
  const auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four groups of six: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46, or "TWFu".
    const uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64[(v >> shift) & 63];
  }
  if (const size_t rest = bytes.size() - i) {
    // Missing bytes count as zero: "M" gives "TQ==".
    const uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  out += '"';
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  static const auto kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64[i])] = static_cast<int8_t>(i);
    return values;
  }();
  if (text.size() % 4) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const int v = kValues[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16), out += static_cast<char>(bits >> 8), out += static_cast<char>(bits);
      bits = 0, count = 0;
    }
  }
  // Two digits hold 12 bits, one byte and four spare bits. "TQ" is 1232, and 1232 >> 4 is 77, "M";
  // "TR" is 1233 and is refused. One leftover digit cannot occur, given the length check and at
  // most two paddings.
  if (count == 2) {
    if (bits & 0xF) return std::nullopt;
    out += static_cast<char>(bits >> 4);
  } else if (count == 3) {
    if (bits & 0x3) return std::nullopt;
    out += static_cast<char>(bits >> 10), out += static_cast<char>(bits >> 2);
  }
  return out;
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kMax = 24;
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < kMax; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Quote and backslash are escaped too, so the excerpt's end stays clear.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      out += static_cast<char>(c);
    else
      out += "\\x", out += kHex[c >> 4], out += kHex[c & 15];
  }
  out += text.size() > kMax ? "\"..." : "\"";
  return out;
}

}  // namespace platform::protojson
