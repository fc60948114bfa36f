/*
 * Both public calls build a fresh libcurl handle from the request, drive it to its end and turn
 * what the callbacks gathered into a Reply or a failure. The work is in exchange: it checks the
 * URL, sets the options and hands the handle to perform, during which on_header and on_body fill
 * one Sink and on_read draws on one Upload. A callback can only tell libcurl to stop, so it leaves
 * the reason in its struct, and exchange prefers that to libcurl's own message.
 */
#include "platform/httpclient/httpclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>

namespace platform::httpclient {

namespace {

// unique_ptr calls the overload that fits its pointer type. Text handed out by libcurl must go
// back through curl_free, not free or delete.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(char* s) const { curl_free(s); }
};
using Easy = std::unique_ptr<CURL, CurlDeleter>;
using Url = std::unique_ptr<CURLU, CurlDeleter>;
using Slist = std::unique_ptr<curl_slist, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlDeleter>;

// libcurl's global set-up is the process's by its own design (it sets up
// the TLS and socket libraries underneath), to be done once before any
// other call; it is this client's alone, and every HTTP exchange of the
// process goes through this client.
void global_init() {
  // Threads may arrive here together: call_once holds the later ones until the first has finished
  // the set-up.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "POST" and "post" both become "Post", so exchange can compare with "Get", "Post" and "Put"
// whatever the caller's case.
std::string title_case(std::string_view method) {
  std::string out;
  for (char ch : method)
    out += static_cast<char>(out.empty() ? std::toupper(static_cast<unsigned char>(ch))
                                         : std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Empty both when the URL lacks the part and when reading it fails.
std::string url_part(CURLU* u, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, 0) != CURLUE_OK) return {};
  CurlText text(raw);
  return text.get();
}

// The URL as the failure lines show it: without user name and password.
std::string shown_url(CURLU* u) {
  // Works on a copy: the original goes on to the transfer and must keep its credentials.
  Url copy(curl_url_dup(u));
  if (!copy) return {};
  curl_url_set(copy.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_PASSWORD, nullptr, 0);
  return url_part(copy.get(), CURLUPART_URL);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Filled by on_header and on_body during one exchange. The body never grows past `max`; `stopped`
// and `too_long` record which rule made on_body break off.
struct Sink {
  bool keep = true;
  bool stopped = false;  // the body was not wanted: the exchange ended at its first byte
  bool too_long = false;
  std::size_t max = kMaxBody;
  bool cut = false;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Returning anything but n makes libcurl end the transfer with CURLE_WRITE_ERROR; exchange then
// tells a wanted end from a failure by the flags set here.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (!sink->keep) {
    sink->stopped = true;
    return 0;
  }
  if (sink->body.size() + n > sink->max) {
    // With max 10, 8 bytes held and 5 arriving, 2 are kept but 5 reported, so the transfer runs
    // on; later pieces add nothing.
    if (sink->cut) {
      sink->body.append(data, sink->max - sink->body.size());
      return n;
    }
    sink->too_long = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

// The exchange's result, or nullopt when `stop` ended it. A stop request
// wakes the wait for the peer at once: an exchange that only looked at the
// token between its steps would end up to a second late.
std::optional<CURLcode> perform(CURL* c, const std::stop_token& stop) {
  // A token that can never be triggered needs no multi handle.
  if (!stop.stop_possible()) return curl_easy_perform(c);
  if (stop.stop_requested()) return std::nullopt;
  Multi multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  std::optional<CURLcode> result;
  {
    // Leaving this block unregisters the callback and waits for one still running, so the wakeup
    // cannot reach a multi handle already freed. If the stop came just before, the callback runs
    // at once and the next poll returns immediately.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
        if (m->msg == CURLMSG_DONE) result = m->data.result;
      // A result already read wins over a stop requested at the same moment.
      if (result || running == 0 || stop.stop_requested()) break;
      // A timeout is only the longest sleep: the exchange's own limits are
      // kept by curl_multi_perform.
      if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  // The easy handle must leave the multi handle before either is cleaned up; exchange still reads
  // the status from it afterwards.
  curl_multi_remove_handle(multi.get(), c);
  if (!result && !stop.stop_requested()) result = CURLE_OK;
  return result;
}

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  return v;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // libcurl passes one header line per call without a terminating NUL, so the length must come
  // from n.
  const std::string_view line(data, n);
  // A status line starts the fields of another answer (after a 100).
  if (line.starts_with("HTTP/")) sink->headers.clear();
  if (const auto colon = line.find(':'); colon != std::string_view::npos)
    sink->headers.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
  return n;
}

// `failed` carries the reader's own reason past libcurl, which would report only an aborted
// callback.
struct Upload {
  const BodySource* source;
  std::uint64_t sent = 0;
  std::optional<std::string> failed;
};

// Returning 0 tells libcurl the body is complete. The reader must not report more than it was
// asked for, or `sent` would pass `size` and the unsigned difference wrap.
size_t on_read(char* buf, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  const std::uint64_t left = up->source->size - up->sent;
  if (left == 0) return 0;
  auto got = up->source->read(buf, static_cast<size_t>(std::min<std::uint64_t>(left, size * count)));
  if (!got) {
    up->failed = got.error().text;
    return CURL_READFUNC_ABORT;
  }
  up->sent += *got;
  return *got;
}

// A failure: its reason, and what Send puts before it (the method and the
// URL; nothing for a URL that does not parse).
struct Failure {
  std::string prefix;
  std::string reason;
};

std::expected<Reply, Failure> exchange(const Request& request) {
  global_init();
  const std::string method = title_case(request.method);
  if (request.url.empty()) return std::unexpected(Failure{method + " \"\": ", "unsupported protocol scheme \"\""});

  Url url(curl_url());
  if (!url) return std::unexpected(Failure{"", "parse URL: out of memory"});
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(Failure{"", "parse URL: " + std::string(curl_url_strerror(rc))});
  const std::string shown = shown_url(url.get());
  const auto fail = [&](std::string_view reason) {
    return std::unexpected(Failure{method + " \"" + shown + "\": ", std::string(reason)});
  };
  const std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
  // Catches schemes that libcurl can parse but this client does not serve, with a failure that
  // names the scheme.
  if (scheme != "http" && scheme != "https") return fail("unsupported protocol scheme \"" + scheme + "\"");

  Easy easy(curl_easy_init());
  if (!easy) return fail("out of memory");
  CURL* c = easy.get();

  bool typed = false, expects = false;
  curl_slist* raw_headers = nullptr;
  // curl_slist_append copies the text, so the temporary string may go. The two flags note which
  // headers the caller set, which must not be taken back below.
  for (const auto& [name, value] : request.headers) {
    typed = typed || iequals(name, "Content-Type");
    expects = expects || iequals(name, "Expect");
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  }
  // "Name:" with nothing after the colon takes back a header libcurl adds.
  if (!typed) raw_headers = curl_slist_append(raw_headers, "Content-Type:");
  if (!expects) raw_headers = curl_slist_append(raw_headers, "Expect:");
  Slist headers(raw_headers);

  Sink sink{.keep = request.read_body, .max = request.max_body, .cut = request.cut_body};
  Upload upload{.source = request.upload ? &*request.upload : nullptr};
  // libcurl writes here during the transfer, so the buffer, like sink, upload and headers, has to
  // outlive perform.
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // To libcurl, 0 means its default limit here, and no limit at all for the total below.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.total.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  if (request.upload) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.upload->size));
    // CURLOPT_UPLOAD makes the request a PUT; another method replaces only the word on the request
    // line.
    if (method != "Put") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (method == "Get") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    if (method == "Post") {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // A POST sets its body even when empty, since libcurl would otherwise ask the read callback
    // for one. For other methods, an empty body means none is sent.
    if (method == "Post" || !request.body.empty()) {
      // libcurl does not copy the body: request.body must stay unchanged until perform returns.
      // The explicit size lets it hold NUL bytes.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  const std::optional<CURLcode> performed = perform(c, request.stop);
  // Checked first, because the aborted read also shows up as a plain libcurl error.
  if (upload.failed) return fail(*upload.failed);
  if (!performed) return fail("stopped");
  const CURLcode rc = *performed;
  // A write error with `stopped` set is the expected end when the body was not wanted; status and
  // headers are complete by then.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.stopped)) {
    if (sink.too_long) return fail("reply body over " + std::to_string(sink.max) + " bytes");
    return fail(errbuf[0] ? errbuf : curl_easy_strerror(rc));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return Reply{.status = static_cast<int>(status), .body = std::move(sink.body), .headers = std::move(sink.headers)};
}

}  // namespace

// For a field that may repeat, such as Set-Cookie, go through `headers` instead.
std::optional<std::string> Reply::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

// The prefix is empty when the URL did not parse, so that failure reads as its reason alone.
Result<Reply> Send(const Request& request) {
  auto reply = exchange(request);
  if (!reply) return std::unexpected(reply.error().prefix + reply.error().reason);
  return std::move(*reply);
}

Result<Reply> Exchange(const Request& request) {
  auto reply = exchange(request);
  if (!reply) return std::unexpected(std::move(reply.error().reason));
  return std::move(*reply);
}

}  // namespace platform::httpclient
