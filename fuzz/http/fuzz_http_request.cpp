// Fuzz target of the server's request reading: request line, fields,
// declared and chunked bodies, trailers and the size limits, with the
// bytes cut where the input says, as a socket may cut them.
//
// Input: three bytes of set-up, then the bytes of the connection.
//   [0] % 4: header limit (256, 1 KiB, 4 KiB, 16 KiB)
//   [1] % 4: body limit (0, 100, 4 KiB, 1 MiB)
//   [2] % 64: bytes per read (0: all at once)
// Requests are read one after another while the input lasts (pipelining),
// then the end of input is fed.
//
// Besides crashes and sanitizer reports, it fails when the reader breaks
// a promise: taking more than it was given, holding back more than a
// header's worth, a body past the limit, a refusal that is no status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http/request_reader.h"

namespace {

using platform::http::RequestReader;
using Stage = RequestReader::Stage;

void check(bool ok) {
  if (!ok) std::abort();
}

bool open(Stage s) { return s == Stage::kHeader || s == Stage::kBody; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static constexpr std::size_t kHeaderLimits[] = {256, 1024, 4096, 16384};
  static constexpr std::uint64_t kBodyLimits[] = {0, 100, 4096, 1u << 20};
  const RequestReader::Limits limits{kHeaderLimits[data[0] % 4], kBodyLimits[data[1] % 4]};
  const std::size_t step = data[2] % 64;
  std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::string held;
  std::size_t offered = 0;
  for (int request = 0; request < 64; ++request) {
    RequestReader reader(limits);
    auto feed = [&] {
      // The reader stops once after the header; the server goes on at once.
      for (int round = 0; round < 2 && open(reader.stage()); ++round) {
        const std::size_t n = reader.Feed(held);
        check(n <= held.size());
        held.erase(0, n);
      }
      if (open(reader.stage())) check(held.size() <= limits.header_limit);
    };
    feed();
    while (open(reader.stage()) && offered < input.size()) {
      const std::size_t n = step == 0 ? input.size() - offered : std::min(step, input.size() - offered);
      held.append(input.substr(offered, n));
      offered += n;
      feed();
    }
    if (open(reader.stage())) reader.FeedEnd();
    check(!open(reader.stage()));
    if (reader.stage() == Stage::kRefused) {
      const int s = reader.Refusal();
      check(s == 0 || s == 400 || s == 413 || s == 431 || s == 501);
      break;  // the server closes the connection
    }
    auto& message = reader.Request();
    check(message.body().size() <= limits.body_limit);
    check(reader.BodyBytes() == message.body().size());
    check(message.count(boost::beast::http::field::transfer_encoding) == 0 || reader.Chunked());
    if (message.version() == 11) check(message.count(boost::beast::http::field::host) == 1);
    if (held.empty() && offered == input.size()) break;
  }
  return 0;
}
