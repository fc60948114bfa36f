/*
 * Serves one HTTP request per loopback connection, each on its own thread, and keeps it for a test
 * to inspect. Accept hands the socket to Serve, which parses the request, has signature_ok judge
 * it, takes the reply from Answer, stores the request and only then writes the reply. The request
 * list, the part numbers to fail and the thread list are shared under mu_; the overlap counters
 * are atomics. A bad signature does not change the reply, so a test must look at the recorded
 * flag.
 */
#include "oss_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "loopback.h"

namespace osstest {

namespace {

// Turns %XX into its byte, so "a%2Fb" becomes "a/b". An escape cut short at the end, as in "a%2",
// is copied unchanged, and "+" stays a plus.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string header(const RecordedRequest& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

// The query's pairs, by name, as the signature takes them.
std::map<std::string, std::string> query_pairs(const std::string& query) {
  // The map sorts by name, which signature_ok needs for a fixed order. A bare "uploads" gets an
  // empty value, and the last of two equal names wins.
  std::map<std::string, std::string> out;
  std::stringstream in(query);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    const auto eq = pair.find('=');
    out[unescape(pair.substr(0, eq))] = eq == std::string::npos ? "" : unescape(pair.substr(eq + 1));
  }
  return out;
}

bool signature_ok(const RecordedRequest& r, const std::string& secret) {
  std::string resource = unescape(r.path);  // path style: /bucket/object
  std::string sub;
  // An empty value is signed as the bare name: "uploadId=X&partNumber=2" gives
  // "?partNumber=2&uploadId=X", and "uploads" gives "?uploads".
  for (const auto& [k, v] : query_pairs(r.query)) sub += (sub.empty() ? "?" : "&") + k + (v.empty() ? "" : "=" + v);
  std::string oss_headers;
  for (const auto& [k, v] : r.headers)
    if (k.starts_with("x-oss-")) oss_headers += k + ":" + v + "\n";
  const std::string to_sign = r.method + "\n" + header(r, "content-md5") + "\n" + header(r, "content-type") + "\n" +
                              header(r, "date") + "\n" + oss_headers + resource + sub;
  const std::string auth = header(r, "authorization");
  // Base64 has no colon, so the last one must be the separator before the signature.
  const auto colon = auth.rfind(':');
  return auth.starts_with("OSS ") && colon != std::string::npos && auth.substr(colon + 1) == Signature(secret, to_sign);
}

}  // namespace

std::string Signature(const std::string& secret, const std::string& string_to_sign) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(string_to_sign.data()), string_to_sign.size(), mac, &len);
  // A SHA-1 MAC has 20 bytes, so this is 4 * (22 / 3) + 1 = 29: 28 base64 characters and the NUL
  // that EVP_EncodeBlock adds. It returns 28, and the resize drops the NUL.
  std::string out(4 * ((len + 2) / 3) + 1, '\0');
  out.resize(
      static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), mac, static_cast<int>(len))));
  return out;
}

OssRecorder::OssRecorder(std::string secret) : secret_(std::move(secret)) {
  const auto listener = testsupport::ListenOnLoopback();
  listen_fd_ = listener.fd;
  port_ = listener.port;
  acceptor_ = std::thread([this] { Accept(); });
}

OssRecorder::~OssRecorder() {
  stopping_ = true;
  // Gets the acceptor out of a blocking accept(). The descriptor is closed only after the join, so
  // its number cannot be reused while Accept still holds it.
  shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  close(listen_fd_);
  // With the acceptor gone, no thread is added. The joins run without mu_, because Serve takes it
  // to record a request and would deadlock with them.
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

std::string OssRecorder::Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The number stays in the set, so a retry of the same part fails too.
void OssRecorder::FailPart(int number) {
  std::lock_guard lock(mu_);
  failing_parts_.insert(number);
}

std::vector<RecordedRequest> OssRecorder::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void OssRecorder::Accept() {
  while (!stopping_) {
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard lock(mu_);
    threads_.emplace_back([this, fd] {
      Serve(fd);
      close(fd);
    });
  }
}

void OssRecorder::Serve(int fd) {
  std::string buf;
  char chunk[65536];
  size_t head_end;
  // One read may bring part of the head, or the head and the start of the body; bytes after the
  // blank line are kept for the body below.
  while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return;
    buf.append(chunk, static_cast<size_t>(n));
  }
  RecordedRequest r;
  std::stringstream head(buf.substr(0, head_end));
  std::string line, target;
  std::getline(head, line);
  std::stringstream(line) >> r.method >> target;
  const auto q = target.find('?');
  r.path = target.substr(0, q);
  r.query = q == std::string::npos ? "" : target.substr(q + 1);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    r.headers[lower(line.substr(0, colon))] = value;
  }
  const size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
  r.body = buf.substr(head_end + 4);
  while (r.body.size() < length) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return;
    r.body.append(chunk, static_cast<size_t>(n));
  }
  r.signature_ok = signature_ok(r, secret_);
  const std::string answer = Answer(r);
  {
    // Stored before the reply is written, so a client that has its answer finds its request in
    // Requests(). A connection that ends before the full body arrives has already returned and
    // leaves no record.
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(r));
  }
  size_t sent = 0;
  while (sent < answer.size()) {
    const ssize_t n = write(fd, answer.data() + sent, answer.size() - sent);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string OssRecorder::Answer(RecordedRequest& r) {
  auto reply = [](int status, const std::string& reason, const std::string& extra, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nConnection: close\r\nx-oss-request-id: rid-1\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const auto query = query_pairs(r.query);
  if (r.method == "POST" && query.count("uploads"))
    return reply(200, "OK", "Content-Type: application/xml\r\n",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<InitiateMultipartUploadResult><Bucket>b</Bucket>"
                 "<Key>k</Key><UploadId>0004B9894A22E5B1888A1E29F823****</UploadId></InitiateMultipartUploadResult>");
  if (r.method == "PUT" && query.count("partNumber")) {
    const int number = std::stoi(query.at("partNumber"));
    const int now = ++at_once_;
    // Raises the peak without a lock. A failed exchange reloads seen: with now 3 and seen 2, if
    // another thread stores 4 first, seen becomes 4 and the loop ends.
    int seen = most_at_once_;
    while (now > seen && !most_at_once_.compare_exchange_weak(seen, now)) {
    }
    // Parts are held a moment, so that parts sent together overlap here.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Counted down before the reply goes out, so parts sent strictly one after another leave the
    // peak at 1.
    --at_once_;
    bool failing;
    {
      std::lock_guard lock(mu_);
      failing = failing_parts_.count(number) > 0;
    }
    if (failing)
      return reply(500, "Internal Server Error", "",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>InternalError</Code>"
                   "<Message>We encountered an internal error.</Message><RequestId>rid-1</RequestId></Error>");
    return reply(200, "OK", "ETag: \"etag-" + std::to_string(number) + "\"\r\n", "");
  }
  if (r.method == "POST" && query.count("uploadId"))
    return reply(200, "OK", "Content-Type: application/xml\r\n",
                 "<CompleteMultipartUploadResult><ETag>\"all\"</ETag></CompleteMultipartUploadResult>");
  if (r.method == "DELETE" && query.count("uploadId")) return reply(204, "No Content", "", "");
  return reply(400, "Bad Request", "", "<Error><Code>InvalidRequest</Code></Error>");
}

}  // namespace osstest
