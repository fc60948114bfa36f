/*
 * Encodes an image as PNG through libpng's simplified API and turns bytes into Base64 text through
 * OpenSSL, both entirely in memory.
 */
#include "platform/captcha/png.h"

#include <openssl/evp.h>
#include <png.h>

namespace platform::captcha {

Result<std::string> EncodePng(const Image& image) {
  // The structure must start zeroed, as libpng keeps its own state pointer in it.
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  info.width = static_cast<png_uint_32>(image.width);
  info.height = static_cast<png_uint_32>(image.height);
  info.format = PNG_FORMAT_RGB;
  const auto fail = [&info]() -> std::unexpected<Error> {
    std::string message = std::string("png: ") + info.message;
    png_image_free(&info);
    return Fault(message);
  };
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  // A null buffer makes libpng report only the size needed. The row stride of 0 means tightly
  // packed rows, which is how Image stores them.
  if (!png_image_write_to_memory(&info, nullptr, &size, 0, image.rgb.data(), 0, nullptr)) return fail();
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&info, out.data(), &size, 0, image.rgb.data(), 0, nullptr)) return fail();
  out.resize(size);
  return out;
}

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 8. EVP_EncodeBlock also
  // writes a final NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace platform::captcha
