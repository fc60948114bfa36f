/*
 * Carries out the four multipart calls against an OSS endpoint over HTTP. Each public method
 * describes its call in a Request and leaves the rest to Send, which checks the names, signs the
 * request, builds the URL, exchanges it and turns any status outside 2xx into an error. The
 * methods then take what they need from the answer: the upload id from the XML, or a part's ETag
 * from the headers. Send is const and keeps its working state in locals, so calls share only the
 * options and the endpoint fields set by the constructor.
 */
#include "common/file_store/oss_client.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <pugixml.hpp>

#include "platform/httpclient/httpclient.h"
#include "platform/json/time.h"
#include "platform/result/result.h"

namespace common::file_store {

// Bucket, object and part are borrowed from the caller and must stay alive until Send returns.
struct OssClient::Request {
  std::string op;  // names the call in errors: "initiate", "upload part 3", ...
  std::string method;
  std::string_view bucket;
  std::string_view object;
  // The sub-resources in the order the signature takes them (by name).
  std::vector<std::pair<std::string, std::string>> query;
  std::string content_type;
  std::string body;                // POST
  const FilePart* part = nullptr;  // PUT
};

struct OssClient::Response {
  long status = 0;
  std::string body;
  std::string etag;
};

namespace {

// Error answers are short XML documents; nothing longer is kept.
constexpr size_t kMaxAnswer = 64 * 1024;

std::string base64(const unsigned char* data, size_t len) {
  // Every 3 bytes, or a rest of them, become 4 characters: 20 bytes give 4 × 7 = 28.
  // EVP_EncodeBlock also writes a closing zero byte, which lands on the string's own terminator.
  std::string out(4 * ((len + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(len));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Percent-encodes each byte that is not a letter, a digit or one of "-_.~". "a b/c" becomes
// "a%20b/c" with keep_slash and "a%20b%2Fc" without it. The bytes are taken as unsigned because
// isalnum and the index into kHex need values that are not negative.
std::string escaped(std::string_view text, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Quotes stay as they are, since they are allowed in element text and an ETag usually comes
// wrapped in them.
std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// The bucket becomes part of a host name: only what the store allows.
bool valid_bucket(std::string_view b) {
  if (b.size() < 3 || b.size() > 63 || b.front() == '-' || b.back() == '-') return false;
  return std::all_of(b.begin(), b.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The length is counted in bytes, so a name in a multi-byte encoding reaches the limit with fewer
// characters.
bool valid_object(std::string_view o) {
  return !o.empty() && o.size() <= 1023 && o.front() != '/' && o.front() != '\\' &&
         o.find('\0') == std::string_view::npos;
}

// Tells whether the host is an IP address, for which a bucket cannot be put in front as a
// subdomain. The port is cut off first, because its colon would fail the test for digits and dots.
bool is_address(std::string_view host) {
  if (host.starts_with('[')) return true;  // IPv6
  const auto colon = host.find(':');
  host = host.substr(0, colon);
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

std::string content_type_of(std::string_view object) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},     {".png", "image/png"},
      {".gif", "image/gif"},         {".webp", "image/webp"},     {".bmp", "image/bmp"},
      {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},    {".txt", "text/plain"},
      {".html", "text/html"},        {".css", "text/css"},        {".js", "application/javascript"},
      {".json", "application/json"}, {".pdf", "application/pdf"}, {".zip", "application/zip"},
  };
  // The last dot counts, even one in a folder name: "a/Photo.JPG" gives ".jpg" and image/jpeg,
  // while "v1.2/readme" gives ".2/readme", matches nothing and falls back to the general type.
  const auto dot = object.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(object.substr(dot));
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto [e, type] : kTypes)
      if (e == ext) return std::string(type);
  }
  return "application/octet-stream";
}

// "HTTP 404 NoSuchBucket: The specified bucket does not exist. (request id X)"
std::string answer_error(long status, const std::string& body) {
  std::string out = "HTTP " + std::to_string(status);
  pugi::xml_document doc;
  if (doc.load_buffer(body.data(), body.size())) {
    // pugixml gives a null node or an empty string for what is absent, so each piece is added only
    // when the store sent it. An answer that does not parse leaves just the status.
    const auto e = doc.child("Error");
    const std::string code = e.child_value("Code"), message = e.child_value("Message"), id = e.child_value("RequestId");
    if (!code.empty()) out += " " + code;
    if (!message.empty()) out += ": " + message;
    if (!id.empty()) out += " (request id " + id + ")";
  }
  return out;
}

// What an upload's reader says of a part it could not read.
std::string read_failure(int error) { return "read part: " + std::string(std::strerror(error)); }

}  // namespace

// HMAC-SHA1 yields 20 raw bytes, so the signature is 28 base64 characters.
std::string SignOss(std::string_view secret, std::string_view string_to_sign) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(string_to_sign.data()), string_to_sign.size(), mac, &len);
  return base64(mac, len);
}

OssClient::OssClient(OssClientOptions options) : options_(std::move(options)) {
  std::string_view endpoint = options_.endpoint;
  scheme_ = "https";
  if (auto at = endpoint.find("://"); at != std::string_view::npos) {
    scheme_ = std::string(endpoint.substr(0, at));
    endpoint.remove_prefix(at + 3);
  }
  host_ = std::string(endpoint.substr(0, endpoint.find('/')));
  path_style_ = is_address(host_);
}

// Runs one signed call from checks to answer. Each failure carries req.op, so the caller's error
// names the step that broke.
platform::Result<OssClient::Response> OssClient::Send(const Request& req) const {
  auto fail = [&](const std::string& why) { return std::unexpected("object store: " + req.op + ": " + why); };
  if (scheme_ != "https" && scheme_ != "http") return fail("endpoint scheme must be http or https");
  if (host_.empty()) return fail("no endpoint");
  // Both names are checked before anything is signed or sent, since the bucket may become part of
  // the host name and the object part of the path.
  if (!valid_bucket(req.bucket)) return fail("invalid bucket name \"" + std::string(req.bucket) + "\"");
  if (!valid_object(req.object)) return fail("invalid object name");

  std::string query, sub_resources;
  for (const auto& [k, v] : req.query) {
    // The URL gets the escaped value while the signature takes the raw one. A key without a value
    // stands alone, so "uploads" becomes "?uploads" with no equals sign.
    query += (query.empty() ? "?" : "&") + k + (v.empty() ? "" : "=" + escaped(v, false));
    sub_resources += (sub_resources.empty() ? "?" : "&") + k + (v.empty() ? "" : "=" + v);
  }
  // Taken once, because the signed date and the Date header must be the same text or the store
  // refuses the signature. The same holds for the content type and the security token.
  const std::string date = platform::record::http_date_now();
  std::string oss_headers;
  if (!options_.security_token.empty()) oss_headers = "x-oss-security-token:" + options_.security_token + "\n";
  // The signed resource names the bucket even when the URL carries it in the host.
  const std::string resource = "/" + std::string(req.bucket) + "/" + std::string(req.object) + sub_resources;
  // The empty line after the method is the place of a Content-MD5, which is not sent. An empty
  // content type still keeps its line.
  const std::string to_sign = req.method + "\n\n" + req.content_type + "\n" + date + "\n" + oss_headers + resource;
  const std::string authorization =
      "OSS " + options_.access_key_id + ":" + SignOss(options_.access_key_secret, to_sign);

  // Slashes in the object name stay path separators; all other special bytes are escaped.
  const std::string path = escaped(req.object, true) + query;
  const std::string url = path_style_ ? scheme_ + "://" + host_ + "/" + std::string(req.bucket) + "/" + path
                                      : scheme_ + "://" + std::string(req.bucket) + "." + host_ + "/" + path;

  platform::httpclient::Request http{
      .method = req.method,
      .url = url,
      .headers = {{"Date", date}, {"Authorization", authorization}, {"Content-Type", req.content_type}, {"Accept", ""}},
      .body = req.body,
      .limits = {.connect = options_.connect_timeout, .total = options_.request_timeout},
      .max_body = kMaxAnswer,
      .cut_body = true};
  if (!options_.security_token.empty()) http.headers.emplace_back("x-oss-security-token", options_.security_token);
  if (req.part) {
    const FilePart& part = *req.part;
    http.upload = platform::httpclient::BodySource{
        .size = part.size,
        .read = [&part, sent = uint64_t{0}](char* buf, size_t max) mutable -> platform::Result<size_t> {
          // pread takes its own offset and leaves the file position alone, so several threads can
          // read their parts through one descriptor. `sent` lives in the closure and moves on with
          // each piece read.
          const ssize_t got = ::pread(part.fd, buf, max, static_cast<off_t>(part.offset + sent));
          // The file shrank or cannot be read: the part would go up short.
          if (got <= 0) return std::unexpected(read_failure(got < 0 ? errno : EIO));
          sent += static_cast<uint64_t>(got);
          return static_cast<size_t>(got);
        }};
  }
  auto reply = platform::httpclient::Exchange(http);
  if (!reply) return fail(reply.error().text);
  // A missing ETag becomes an empty string here; only UploadPart treats that as a failure.
  Response res{.status = reply->status, .body = std::move(reply->body), .etag = reply->Header("ETag").value_or("")};
  // Redirects count as failures too.
  if (res.status < 200 || res.status > 299) return fail(answer_error(res.status, res.body));
  return res;
}

// The object's content type is given here, from its name; the part uploads carry none.
platform::Result<std::string> OssClient::InitiateMultipartUpload(std::string_view bucket, std::string_view object) {
  auto res = Send({.op = "initiate",
                   .method = "POST",
                   .bucket = bucket,
                   .object = object,
                   .query = {{"uploads", ""}},
                   .content_type = content_type_of(object)});
  return res.and_then([](const Response& answer) -> platform::Result<std::string> {
    pugi::xml_document doc;
    std::string id;
    if (doc.load_buffer(answer.body.data(), answer.body.size()))
      id = doc.child("InitiateMultipartUploadResult").child_value("UploadId");
    // An answer that does not parse and one without the element both end here with an empty id.
    // Without an id, no part could be sent and nothing could be aborted.
    if (id.empty()) return platform::Fault("object store: initiate: the answer holds no upload id");
    return id;
  });
}

platform::Result<std::string> OssClient::UploadPart(std::string_view bucket, std::string_view object,
                                                    std::string_view upload_id, const FilePart& part) {
  const std::string op = "upload part " + std::to_string(part.number);
  // partNumber must stand before uploadId, because Send signs the query in the given order and
  // does not sort it.
  auto res = Send({.op = op,
                   .method = "PUT",
                   .bucket = bucket,
                   .object = object,
                   .query = {{"partNumber", std::to_string(part.number)}, {"uploadId", std::string(upload_id)}},
                   .part = &part});
  return res.and_then([&](const Response& answer) -> platform::Result<std::string> {
    // A 2xx answer without a tag is still a failure, since completing the upload has to name the
    // tag of every part.
    if (answer.etag.empty()) return platform::Fault("object store: " + op + ": the answer holds no ETag");
    return answer.etag;
  });
}

platform::Result<> OssClient::CompleteMultipartUpload(std::string_view bucket, std::string_view object,
                                                      std::string_view upload_id,
                                                      const std::vector<UploadedPart>& parts) {
  // The parts are listed as they come, without sorting; send_parts delivers them by rising number.
  std::string body = "<CompleteMultipartUpload>";
  for (const auto& p : parts)
    body +=
        "<Part><PartNumber>" + std::to_string(p.number) + "</PartNumber><ETag>" + xml_text(p.etag) + "</ETag></Part>";
  body += "</CompleteMultipartUpload>";
  auto res = Send({.op = "complete",
                   .method = "POST",
                   .bucket = bucket,
                   .object = object,
                   .query = {{"uploadId", std::string(upload_id)}},
                   .content_type = "application/xml",
                   .body = std::move(body)});
  return res.transform([](const Response&) {});
}

platform::Result<> OssClient::AbortMultipartUpload(std::string_view bucket, std::string_view object,
                                                   std::string_view upload_id) {
  // Abort and complete both name just the upload id, so the method tells them apart: DELETE here,
  // POST there.
  auto res = Send({.op = "abort",
                   .method = "DELETE",
                   .bucket = bucket,
                   .object = object,
                   .query = {{"uploadId", std::string(upload_id)}}});
  return res.transform([](const Response&) {});
}

}  // namespace common::file_store
