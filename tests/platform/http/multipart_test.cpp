// The form reader: multipart parts as views into the body, the caps on
// outside input, and where form values come from.
#include "platform/http/multipart.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::http::Context;
using platform::http::Form;
using platform::http::ParseMultipart;
using platform::http::Request;

// The helpers below spell this boundary out in their text, so all of them change together.
constexpr std::string_view kBoundary = "XyZ";

// Builds one part with its opening delimiter line. The caller ends each extra header with its own
// CRLF; the CRLF after the data belongs to the next delimiter, so the reader must not count it as
// data.
std::string part(std::string_view disposition, std::string_view data, std::string_view extra_headers = {}) {
  return "--XyZ\r\nContent-Disposition: form-data; " + std::string(disposition) + "\r\n" + std::string(extra_headers) +
         "\r\n" + std::string(data) + "\r\n";
}
constexpr std::string_view kClose = "--XyZ--\r\n";

// The form's parts are views into the request body, so a test keeps this context alive for as long
// as it uses a Form made from it.
std::unique_ptr<Context> request(std::string content_type, std::string body, std::string target = "/up") {
  Request r;
  r.method = "POST";
  r.target = std::move(target);
  r.headers = {{"Content-Type", std::move(content_type)}};
  r.body = std::move(body);
  return std::make_unique<Context>(std::move(r));
}

}  // namespace

TEST(Multipart, PartsAreViewsIntoTheBody) {
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  // The bytes also hold a CRLF followed by --XyZ, but the other text on that line keeps it from
  // being a delimiter, so it must stay data.
  const std::string binary("\x89PNG\r\n\x1A\n\0tail\r\n--XyZnot-a-delimiter", 31);
  const std::string body = "preamble\r\n" + part("name=\"type\"", "2") +
                           part("name=\"file\"; filename=\"a.png\"", binary, "Content-Type: image/png\r\n") +
                           part("name=\"file\"; filename=\"dir/b.final.pdf\"", "%PDF-") + std::string(kClose) +
                           "epilogue";
  auto parts = ParseMultipart(body, kBoundary);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "type");
  EXPECT_FALSE(parts[0].IsFile());
  EXPECT_EQ(parts[0].data, "2");
  EXPECT_EQ(parts[1].filename, "a.png");
  EXPECT_EQ(parts[1].content_type, "image/png");
  EXPECT_EQ(parts[1].data, binary);
  EXPECT_GE(parts[1].data.data(), body.data());  // no copy of the bytes
  EXPECT_LT(parts[1].data.data(), body.data() + body.size());
  EXPECT_EQ(parts[2].filename, "dir/b.final.pdf");
  EXPECT_EQ(parts[2].data, "%PDF-");
}

TEST(Multipart, DispositionParameters) {
  // Quoted values are unescaped and may hold semicolons and equals signs; parameter names match in
  // any case. When filename* is there too it wins over filename, and its percent escapes decode as
  // UTF-8.
  struct Case {
    std::string disposition, name, filename;
  } cases[] = {
      {"name=file; filename=plain.txt", "file", "plain.txt"},
      {"name=\"file\"; filename=\"a \\\"q\\\" b.txt\"", "file", "a \"q\" b.txt"},
      {"name=\"file\"; filename=\"x;y=z.txt\"", "file", "x;y=z.txt"},
      {"NAME=\"file\"; FileName=\"up.txt\"", "file", "up.txt"},
      {"name=\"file\"; filename=\"fallback.txt\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf", "file", "报告.pdf"},
      {"name=\"file\"; filename=\"\"", "file", ""},  // an empty file name is a text value
  };
  for (const auto& c : cases) {
    auto parts = ParseMultipart(part(c.disposition, "v") + std::string(kClose), kBoundary);
    ASSERT_EQ(parts.size(), 1u) << c.disposition;
    EXPECT_EQ(parts[0].name, c.name) << c.disposition;
    EXPECT_EQ(parts[0].filename, c.filename) << c.disposition;
  }
}

TEST(Multipart, PartsThatAreNoFormFieldsAreSkipped) {
  // Three parts here are dropped without spoiling the rest: one has no disposition, one no name,
  // and one is an attachment instead of form-data.
  const std::string body = "--XyZ\r\nContent-Type: text/plain\r\n\r\nno disposition\r\n" +
                           part("filename=\"nameless.txt\"", "x") +
                           "--XyZ\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n" +
                           part("name=\"kept\"", "y") + std::string(kClose);
  auto parts = ParseMultipart(body, kBoundary);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "kept");
}

TEST(Multipart, LineFeedsAloneAreRead) {
  auto parts = ParseMultipart("--XyZ\nContent-Disposition: form-data; name=\"a\"\n\nvalue\n--XyZ--\n", kBoundary);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].data, "value");
}

TEST(Multipart, MalformedBodiesReadAsNoParts) {
  const std::string good = part("name=\"file\"; filename=\"a.txt\"", "x");
  // A body that breaks anywhere gives no parts at all, not the ones before the break: the third
  // and fourth cases hold a complete part and still yield nothing.
  const std::string cases[] = {
      "",
      "no delimiter at all",
      good,                                                                     // never closed
      good + "--XyZ",                                                           // delimiter without its line end
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n",                // headers never end
      "--XyZ\r\nno colon here\r\n\r\nx\r\n--XyZ--",                             // a header line without a name
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--XyZ--",  // unclosed quote
      "--XyZjunk\r\n\r\nx\r\n--XyZ--",                                          // another boundary
      "--XyZ\r\n",
      "--XyZ",
      "--",
  };
  for (const auto& body : cases) EXPECT_TRUE(ParseMultipart(body, kBoundary).empty()) << body;
}

TEST(Multipart, CapsOnPartsAndHeaderBlocks) {
  // The cap is inclusive, and going over it by one part drops the whole body instead of cutting
  // the list short.
  std::string at_cap, over_cap;
  for (std::size_t i = 0; i < platform::http::kMaxParts; ++i) at_cap += part("name=\"v\"", "1");
  over_cap = at_cap + part("name=\"v\"", "1");
  EXPECT_EQ(ParseMultipart(at_cap + std::string(kClose), kBoundary).size(), platform::http::kMaxParts);
  EXPECT_TRUE(ParseMultipart(over_cap + std::string(kClose), kBoundary).empty());

  // The filler alone is as long as the cap on a header block, so the field name and the
  // disposition line take the block past it. With 7000 bytes of filler the block fits, which holds
  // only while the cap leaves room for those other lines.
  const std::string filler(platform::http::kMaxPartHeader, 'a');
  EXPECT_TRUE(
      ParseMultipart(part("name=\"v\"", "1", "X-Filler: " + filler + "\r\n") + std::string(kClose), kBoundary).empty());
  EXPECT_EQ(
      ParseMultipart(part("name=\"v\"", "1", "X-Filler: " + filler.substr(0, 7000) + "\r\n") + std::string(kClose),
                     kBoundary)
          .size(),
      1u);
}

TEST(Multipart, BoundaryOfTheContentType) {
  using platform::http::MultipartBoundary;
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=XyZ"), "XyZ");
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a b:c\""), "a b:c");
  EXPECT_EQ(MultipartBoundary("multipart/form-data"), std::nullopt);
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary="), std::nullopt);
  // MIME allows a boundary 70 characters, so 71 is refused. A missing, empty or overlong boundary
  // gives the same nullopt as a different media type.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" + std::string(71, 'b')), std::nullopt);
  EXPECT_EQ(MultipartBoundary("multipart/mixed; boundary=XyZ"), std::nullopt);
  EXPECT_EQ(MultipartBoundary("application/x-www-form-urlencoded"), std::nullopt);
}

TEST(Form, ValuesFromPartsThenUrlencodedBodyThenQuery) {
  // The key type stands in a part and in the query with different values, to show which one wins;
  // source stands only in the query, the last place looked at.
  const std::string body = part("name=\"type\"", "3") + part("name=\"file\"; filename=\"f.txt\"", "bytes") +
                           part("name=\"file\"; filename=\"g.txt\"", "more") + std::string(kClose);
  auto multipart = request("multipart/form-data; boundary=XyZ", body, "/up?type=1&source=q");
  Form form(*multipart);
  EXPECT_EQ(form.Value("type"), "3");
  EXPECT_EQ(form.Value("source"), "q");
  EXPECT_EQ(form.Value("file"), std::nullopt);  // a file is no text value
  EXPECT_EQ(form.Value("absent"), std::nullopt);
  ASSERT_NE(form.File("file"), nullptr);
  // File gives the first part of that name, and Files gives both in body order.
  EXPECT_EQ(form.File("file")->data, "bytes");
  ASSERT_EQ(form.Files("file").size(), 2u);
  EXPECT_EQ(form.Files("file")[1]->filename, "g.txt");

  // Here "file" is an ordinary text value, so Value returns it decoded, %3A as a colon, and File
  // finds nothing.
  auto urlencoded = request("application/x-www-form-urlencoded", "type=2&file=data%3Aimage", "/up?type=1&source=q");
  Form plain(*urlencoded);
  EXPECT_EQ(plain.Value("type"), "2");
  EXPECT_EQ(plain.Value("file"), "data:image");
  EXPECT_EQ(plain.Value("source"), "q");
  EXPECT_EQ(plain.File("file"), nullptr);

  // A multipart body under another content type is not read.
  auto mislabelled = request("text/plain", body);
  EXPECT_TRUE(Form(*mislabelled).Files("file").empty());
  auto no_boundary = request("multipart/form-data", body);
  EXPECT_TRUE(Form(*no_boundary).Files("file").empty());
}
