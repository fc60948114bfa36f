// Reading requests out of bytes: each case fed whole, one byte at a time
// and in two halves must end the same way, since a socket may cut the
// bytes anywhere.
#include "platform/http/request_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::http::RequestReader;
using Stage = RequestReader::Stage;

// The limits are small so that short inputs can cross them. Chunk sizes are hexadecimal: 1001 is
// 4097, one byte past the body limit.
constexpr RequestReader::Limits kLimits{.header_limit = 1024, .body_limit = 4096};

// The refusal is the HTTP status to answer with, or 0 when there is none; that includes a close
// without an answer, so the stage must be compared as well.
struct Outcome {
  Stage stage = Stage::kHeader;
  int refusal = 0;
  std::string body;
  std::size_t used = 0;  // bytes taken for the request
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "stage " << static_cast<int>(o.stage) << " refusal " << o.refusal << " body " << o.body.size()
            << " used " << o.used;
}

// Feeds `input` in pieces of `step` bytes (0: whole), as the server does:
// the bytes not taken yet come again with the next ones.
Outcome read(std::string_view input, std::size_t step, bool end = false, RequestReader::Limits limits = kLimits) {
  RequestReader reader(limits);
  std::string held;
  std::size_t offered = 0, used = 0;
  auto feed = [&] {
    // Past the header the reader stops once; feeding again goes on.
    for (int round = 0; round < 2; ++round) {
      const std::size_t n = reader.Feed(held);
      held.erase(0, n);
      used += n;
    }
  };
  // Once the request is done or refused no more input is offered, so when a pipelined case is fed
  // byte by byte the second request is never touched.
  while (offered < input.size() && (reader.stage() == Stage::kHeader || reader.stage() == Stage::kBody)) {
    const std::size_t n = step == 0 ? input.size() : std::min(step, input.size() - offered);
    held.append(input.substr(offered, n));
    offered += n;
    feed();
  }
  // A reader still waiting gets the held bytes once more, so an unfinished outcome is not just a
  // matter of too few calls.
  if (reader.stage() == Stage::kHeader || reader.stage() == Stage::kBody) feed();
  // Without this the reader keeps waiting for more; with it an unfinished request turns into a
  // refusal.
  if (end) reader.FeedEnd();
  Outcome o{reader.stage(), reader.Refusal(), {}, used};
  if (o.stage == Stage::kDone) o.body = reader.Request().body();
  if (o.stage != Stage::kDone) o.used = 0;  // how far a refused request got does not matter
  return o;
}

void expect_same_in_every_cut(const std::string& name, std::string_view input, const Outcome& expected,
                              bool end = false) {
  // The last step is just over half, so it makes at most two pieces: 18 bytes come as 10 and 8. A
  // step of 1 puts a cut between every two bytes, including inside each CRLF.
  for (std::size_t step : {std::size_t{0}, std::size_t{1}, input.size() / 2 + 1}) {
    EXPECT_EQ(read(input, step, end), expected) << name << ", fed " << step << " bytes at a time";
  }
}

// The rest starts at the first chunk size line; an extra header must bring its own CRLF.
std::string chunked(std::string_view rest, std::string_view extra_header = {}) {
  return "POST /up HTTP/1.1\r\nHost: x\r\n" + std::string(extra_header) + "Transfer-Encoding: chunked\r\n\r\n" +
         std::string(rest);
}

TEST(RequestReader, CompleteRequestsAndWhereTheyEnd) {
  const std::string get = "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello";
  const std::string body = chunked("3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  // Chunk data goes by length, so line ends in it frame nothing: 2 takes "\na" and 3 takes
  // "\r\n\n", which makes five bytes of body. The X field after the last chunk is a trailer and
  // counts as used.
  const std::string lines = chunked("2\r\n\na\r\n3\r\n\r\n\n\r\n0\r\nX: y\r\n\r\n");
  // Exactly at the body limit, which is inclusive; a declared length of 4097 is refused in
  // SizeLimits.
  const std::string full = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4096\r\n\r\n" + std::string(4096, 'b');
  struct Case {
    std::string name, input;
    Outcome expected;
  } cases[] = {
      {"get", get, {Stage::kDone, 0, "", get.size()}},
      {"pipelined: the second request stays", get + get, {Stage::kDone, 0, "", get.size()}},
      {"declared body", post, {Stage::kDone, 0, "hello", post.size()}},
      {"chunked body", body, {Stage::kDone, 0, "abcde", body.size()}},
      {"line feeds and carriage returns inside chunk data", lines, {Stage::kDone, 0, "\na\r\n\n", lines.size()}},
      {"chunked, then a pipelined request with bare line feeds",
       body + "GET / HTTP/1.1\nHost: x\n\n",
       {Stage::kDone, 0, "abcde", body.size()}},
      {"HTTP/1.0 needs no Host", "GET / HTTP/1.0\r\n\r\n", {Stage::kDone, 0, "", 18}},
      {"body at the limit", full, {Stage::kDone, 0, std::string(4096, 'b'), full.size()}},
  };
  for (const auto& c : cases) expect_same_in_every_cut(c.name, c.input, c.expected);
}

TEST(RequestReader, TrailersCountAgainstTheHeaderLimitAndAreDropped) {
  const std::string small = chunked("1\r\na\r\n0\r\nX-Trailer: t\r\nHost: evil\r\n\r\n");
  expect_same_in_every_cut("small trailers", small, {Stage::kDone, 0, "a", small.size()});
  RequestReader reader(kLimits);
  // The first blank line ends the header, and adding 4 steps over it; the trailers end with
  // another one further on.
  const std::size_t header_end = small.find("\r\n\r\n") + 4;
  ASSERT_EQ(reader.Feed(small), header_end);  // stops after the header
  reader.Feed(std::string_view(small).substr(header_end));
  ASSERT_EQ(reader.stage(), Stage::kDone);
  EXPECT_EQ(reader.Request().count("X-Trailer"), 0u) << "a trailer never joins the header";
  EXPECT_EQ(reader.Request().count("Host"), 1u);

  // The limit covers header and trailers together. In the last case they take 567 and 507 bytes,
  // each within 1024 but not in sum. Trailers or a chunk size line whose end never comes are
  // refused once they pass the limit, instead of being held on to.
  struct Case {
    std::string name, input;
  } cases[] = {
      {"one long trailer value", chunked("0\r\nX: " + std::string(65534, 'v') + "\r\n\r\n")},
      {"one long trailer name", chunked("0\r\n" + std::string(70000, 'N') + ": v\r\n\r\n")},
      {"many trailers", chunked("0\r\n" +
                                [] {
                                  std::string t;
                                  for (int i = 0; i < 5000; ++i) t += "X: y\r\n";
                                  return t;
                                }() +
                                "\r\n")},
      {"trailers still coming", chunked("0\r\n" + std::string(2000, 'T'))},
      {"a chunk size line without end", chunked("1;" + std::string(2000, 'e'))},
      {"header and trailers together past the limit",
       chunked("0\r\nX: " + std::string(500, 't') + "\r\n\r\n", "X-Big: " + std::string(500, 'h') + "\r\n")},
  };
  for (const auto& c : cases) expect_same_in_every_cut(c.name, c.input, {Stage::kRefused, 431, "", 0});
}

TEST(RequestReader, FramingThatTwoReadersCouldTakeDifferentlyIsRefused) {
  // A second request follows straight after the header. A reader that ignored the coding would
  // take it for a new request, one that obeyed it for body data, so the cases expect a refusal.
  auto with_coding = [](std::string_view coding, std::string_view version = "1.1") {
    return "POST /p HTTP/" + std::string(version) + "\r\nHost: x\r\nTransfer-Encoding: " + std::string(coding) +
           "\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  };
  struct Case {
    std::string name, input;
    int status;
  } cases[] = {
      {"gzip", with_coding("gzip"), 400},
      {"identity", with_coding("identity"), 400},
      {"xchunked", with_coding("xchunked"), 400},
      {"chunked, gzip", with_coding("chunked, gzip"), 400},
      {"chunked twice", with_coding("chunked, chunked"), 400},
      {"chunked in two fields",
       "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400},
      {"empty coding", with_coding(""), 400},
      {"gzip, chunked: framed, but not undone", with_coding("gzip, chunked"), 501},
      {"a coding in HTTP/1.0", with_coding("chunked", "1.0"), 400},
      {"coding and length", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
       400},
      {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two Host fields", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
  };
  for (const auto& c : cases) expect_same_in_every_cut(c.name, c.input, {Stage::kRefused, c.status, "", 0});
}

TEST(RequestReader, MalformedChunkedBodiesAreBadRequests) {
  // Two of these disagree with their own size: 5 takes "abc" and its CRLF as data and then meets
  // "0" where a CRLF should stand, while 3 leaves "def" over. A Content-Length trailer is refused,
  // unlike the Host trailer above, which is dropped. The last size has more hex digits than 64
  // bits can hold.
  for (std::string body : {"zz\r\nabc\r\n0\r\n\r\n", "-1\r\nabc\r\n0\r\n\r\n", "0x3\r\nabc\r\n0\r\n\r\n",
                           "5\r\nabc\r\n0\r\n\r\n", "3\r\nabcdef\r\n0\r\n\r\n", "0\r\nbad trailer\r\n\r\n",
                           "3\r\nabc\r\n0\r\nContent-Length: 3\r\n\r\n", "ffffffffffffffffff\r\n"})
    expect_same_in_every_cut(body, chunked(body), {Stage::kRefused, 400, "", 0});
}

// The parser looks for CRLF only: framing ended by a bare line feed would
// wait for the read timeout. It is refused as soon as the line feed arrives.
TEST(RequestReader, BareLineFeedsInChunkedFramingAreBadRequestsAtOnce) {
  // No end of input is signalled, and the last case stops right at the line feed, so a reader that
  // waited for more bytes would show up as an unfinished stage.
  struct Case {
    std::string name, body;
  } cases[] = {
      {"every line", "3\nabc\n0\n\n"},
      {"a size line", "3\nabc\r\n0\r\n\r\n"},
      {"the line end after chunk data", "3\r\nabc\n0\r\n\r\n"},
      {"a size line with an extension", "3;e=1\nabc\r\n0\r\n\r\n"},
      {"the last chunk", "3\r\nabc\r\n0\n\n"},
      {"the last chunk alone", "0\n\n"},
      {"the last chunk, then a CRLF", "0\n\r\n"},
      {"a trailer line", "0\r\nX: y\n\r\n"},
      {"a trailer line, then the end", "0\r\nX: y\n\r\n\r\n"},
      {"the end of the trailers", "0\r\nX: y\r\n\n"},
      {"no more than the line feed yet", "3\n"},
  };
  for (const auto& c : cases) expect_same_in_every_cut(c.name, chunked(c.body), {Stage::kRefused, 400, "", 0});
}

TEST(RequestReader, SizeLimits) {
  // Body limits answer 413 and header limits 431. The declared length and the size 1001 are
  // refused before any data arrives. The third case adds up: 800 and 801 are 2048 and 2049,
  // together 4097.
  struct Case {
    std::string name, input;
    int status;
  } cases[] = {
      {"declared body past the limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4097\r\n\r\n", 413},
      {"chunk past the limit", chunked("1001\r\n"), 413},
      {"chunks growing past the limit", chunked("800\r\n" + std::string(2048, 'a') + "\r\n801\r\n"), 413},
      {"header past the limit", "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(1100, 'h') + "\r\n\r\n", 431},
      {"request line past the limit", "GET /" + std::string(1100, 'p') + " HTTP/1.1\r\n\r\n", 431},
  };
  for (const auto& c : cases) expect_same_in_every_cut(c.name, c.input, {Stage::kRefused, c.status, "", 0});

  // A field longer than a field can be stored is a refusal, not a failure.
  RequestReader::Limits wide{.header_limit = 256 * 1024, .body_limit = 4096};
  const std::string huge = "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(70000, 'v') + "\r\n\r\n";
  EXPECT_EQ(read(huge, 0, false, wide), (Outcome{Stage::kRefused, 431, "", 0}));
}

TEST(RequestReader, TheEndOfInput) {
  EXPECT_EQ(read("", 0, true), (Outcome{Stage::kRefused, 0, "", 0})) << "nothing came: close without an answer";
  expect_same_in_every_cut("mid header", "GET / HTTP/1.1\r\nHo", {Stage::kRefused, 400, "", 0}, true);
  expect_same_in_every_cut("mid body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\nabc",
                           {Stage::kRefused, 400, "", 0}, true);
  // The chunk is whole but the last one, of size 0, is missing, so the request counts as cut off.
  expect_same_in_every_cut("mid chunks", chunked("3\r\nabc\r\n"), {Stage::kRefused, 400, "", 0}, true);
}

TEST(RequestReader, ReportsTheHeaderBeforeTakingTheBody) {
  RequestReader reader(kLimits);
  const std::string head = "PUT /x HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
  // Feed stops after the header even though body bytes are at hand, so the caller can act on
  // Expect or the declared length first. The "ab" is not taken and is fed again below.
  EXPECT_EQ(reader.Feed(head + "ab"), head.size());
  EXPECT_EQ(reader.stage(), Stage::kBody);
  EXPECT_EQ(reader.ContentLength(), 3u);
  EXPECT_FALSE(reader.Chunked());
  EXPECT_EQ(reader.Request()["Expect"], "100-continue");
  EXPECT_EQ(reader.Feed("ab"), 2u);
  EXPECT_EQ(reader.stage(), Stage::kBody);
  // Only one of the declared three bytes is still missing, so "GET" is left for the next request.
  EXPECT_EQ(reader.Feed("cGET"), 1u);
  EXPECT_EQ(reader.stage(), Stage::kDone);
  EXPECT_EQ(reader.Request().body(), "abc");
  EXPECT_EQ(reader.Request().method_string(), "PUT");
  EXPECT_EQ(reader.Request().target(), "/x");
}

}  // namespace
