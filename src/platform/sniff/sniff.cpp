#include "platform/sniff/sniff.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::sniff {

namespace {

using namespace std::string_view_literals;

// One row of a signature table: the bytes `pattern` must equal once the
// input is masked with `mask` (empty: every bit counts).
struct Signature {
  std::string_view pattern;
  std::string_view mask;
  std::string_view type;
};

bool is_whitespace(unsigned char ch) { return ch == 0x09 || ch == 0x0A || ch == 0x0C || ch == 0x0D || ch == 0x20; }

bool is_binary(unsigned char ch) {
  return ch <= 0x08 || ch == 0x0B || (ch >= 0x0E && ch <= 0x1A) || (ch >= 0x1C && ch <= 0x1F);
}

unsigned char at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Where the match of `sig` ends in `input`, leading whitespace skipped when
// `skip_whitespace`; nullopt when it does not match.
std::optional<std::size_t> match(std::string_view input, const Signature& sig, bool skip_whitespace = false) {
  if (input.size() < sig.pattern.size()) return std::nullopt;
  std::size_t s = 0;
  if (skip_whitespace)
    while (s < input.size() && is_whitespace(at(input, s))) ++s;
  for (std::size_t p = 0; p < sig.pattern.size(); ++p, ++s) {
    if (s >= input.size()) return std::nullopt;
    const unsigned char mask = sig.mask.empty() ? 0xFF : at(sig.mask, p);
    if ((at(input, s) & mask) != at(sig.pattern, p)) return std::nullopt;
  }
  return s;
}

// The HTML starts, letters matched without regard to case (mask 0xDF),
// each followed by a tag-terminating byte.
constexpr std::array kHtml{
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
    "<!--"sv,
};

std::optional<std::size_t> match_html(std::string_view input, std::string_view start) {
  std::string mask(start.size(), '\xFF');
  for (std::size_t i = 0; i < start.size(); ++i)
    if (start[i] >= 'A' && start[i] <= 'Z') mask[i] = '\xDF';
  const auto end = match(input, {start, mask, {}}, true);
  if (!end || *end >= input.size()) return std::nullopt;
  const unsigned char terminator = at(input, *end);
  return terminator == 0x20 || terminator == 0x3E ? end : std::nullopt;
}

constexpr Signature kXml{"<?xml"sv, {}, "text/xml"sv};

constexpr std::array kTextual{
    Signature{"%PDF-"sv, {}, "application/pdf"sv},
    Signature{"%!PS-Adobe-"sv, {}, "application/postscript"sv},
    Signature{"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},  // UTF-16BE byte-order mark
    Signature{"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain"sv},  // UTF-16LE byte-order mark
    Signature{"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain"sv},  // UTF-8 byte-order mark
};

constexpr std::array kImages{
    Signature{"\x00\x00\x01\x00"sv, {}, "image/x-icon"sv},
    Signature{"\x00\x00\x02\x00"sv, {}, "image/x-icon"sv},  // cursor
    Signature{"BM"sv, {}, "image/bmp"sv},
    Signature{"GIF87a"sv, {}, "image/gif"sv},
    Signature{"GIF89a"sv, {}, "image/gif"sv},
    Signature{"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
              "image/webp"sv},
    Signature{"\x89PNG\x0D\x0A\x1A\x0A"sv, {}, "image/png"sv},
    Signature{"\xFF\xD8\xFF"sv, {}, "image/jpeg"sv},
};

constexpr std::string_view kRiffMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;

constexpr std::array kAudioVideo{
    Signature{"FORM\x00\x00\x00\x00"
              "AIFF"sv,
              kRiffMask, "audio/aiff"sv},
    Signature{"ID3"sv, {}, "audio/mpeg"sv},
    Signature{"OggS\x00"sv, {}, "application/ogg"sv},
    Signature{"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"sv},
    Signature{"RIFF\x00\x00\x00\x00"
              "AVI "sv,
              kRiffMask, "video/avi"sv},
    Signature{"RIFF\x00\x00\x00\x00WAVE"sv, kRiffMask, "audio/wave"sv},
};

constexpr std::array kArchives{
    Signature{"\x1F\x8B\x08"sv, {}, "application/x-gzip"sv},
    Signature{"PK\x03\x04"sv, {}, "application/zip"sv},
    Signature{"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"sv},
};

template <std::size_t N>
std::optional<std::string_view> first_match(std::string_view input, const std::array<Signature, N>& table) {
  for (const auto& sig : table)
    if (match(input, sig)) return sig.type;
  return std::nullopt;
}

uint32_t big_endian32(std::string_view s, std::size_t i) {
  return uint32_t{at(s, i)} << 24 | uint32_t{at(s, i + 1)} << 16 | uint32_t{at(s, i + 2)} << 8 | uint32_t{at(s, i + 3)};
}

// An ISO media file whose "ftyp" box names an "mp4" brand.
bool is_mp4(std::string_view s) {
  if (s.size() < 12) return false;
  const uint32_t box_size = big_endian32(s, 0);
  if (s.size() < box_size || box_size % 4 != 0) return false;
  if (s.substr(4, 4) != "ftyp") return false;
  if (s.substr(8, 3) == "mp4") return true;
  for (std::size_t read = 16; read < box_size; read += 4)
    if (s.substr(read, 3) == "mp4") return true;
  return false;
}

// An EBML header whose DocType element, within the first 38 bytes, says "webm".
bool is_webm(std::string_view s) {
  if (s.size() < 4 || s.substr(0, 4) != "\x1A\x45\xDF\xA3"sv) return false;
  for (std::size_t iter = 4; iter < s.size() && iter < 38; ++iter) {
    if (s.substr(iter, 2) != "\x42\x82"sv) continue;
    iter += 2;
    if (iter >= s.size()) return false;
    // The length field is a variable-size integer: its leading zero bits
    // give the count of bytes that follow the first.
    std::size_t number_size = 1;
    for (unsigned char mask = 0x80; number_size < 8 && number_size < s.size() && (at(s, iter) & mask) == 0; mask >>= 1)
      ++number_size;
    iter += number_size;
    if (iter + 4 >= s.size()) return false;
    // The value may be padded with zero bytes before the text.
    while (iter < s.size() && at(s, iter) == 0) ++iter;
    return s.substr(iter, 4) == "webm";
  }
  return false;
}

std::optional<std::string_view> audio_video(std::string_view s) {
  if (auto type = first_match(s, kAudioVideo)) return type;
  if (is_mp4(s)) return "video/mp4";
  if (is_webm(s)) return "video/webm";
  return std::nullopt;
}

}  // namespace

std::string_view DetectContentType(std::string_view header) {
  for (auto start : kHtml)
    if (match_html(header, start)) return "text/html";
  if (match(header, kXml, true)) return kXml.type;
  if (auto type = first_match(header, kTextual)) return *type;
  if (auto type = first_match(header, kImages)) return *type;
  if (auto type = audio_video(header)) return *type;
  if (auto type = first_match(header, kArchives)) return *type;
  for (char ch : header)
    if (is_binary(static_cast<unsigned char>(ch))) return kOctetStream;
  return "text/plain";
}

}  // namespace platform::sniff
