// An object-store client that speaks the store's multipart REST calls over
// HTTP(S), each request signed with the access key (HMAC-SHA1 over the
// request's verb, content type, date and resource). The secret never leaves
// the signature: it is in no log line and no error text.
#pragma once

#include <chrono>
#include <string>

#include "common/file_store/object_store.h"
#include "platform/result/result.h"

namespace common::file_store {

struct OssClientOptions {
  // "https://oss-cn-hangzhou.aliyuncs.com"; without a scheme, https. The
  // bucket goes before the host ("bucket.oss-...") unless the host is an
  // address, when it leads the path instead ("http://127.0.0.1:9000/bucket/...").
  std::string endpoint;
  std::string access_key_id;
  std::string access_key_secret;
  std::string security_token;  // temporary credentials only
  std::chrono::seconds connect_timeout{10};
  std::chrono::seconds request_timeout{120};  // one whole request, a part's bytes included
};

class OssClient final : public ObjectStoreClient {
 public:
  explicit OssClient(OssClientOptions options);

  platform::Result<std::string> InitiateMultipartUpload(std::string_view bucket, std::string_view object) override;
  platform::Result<std::string> UploadPart(std::string_view bucket, std::string_view object, std::string_view upload_id,
                                           const FilePart& part) override;
  platform::Result<> CompleteMultipartUpload(std::string_view bucket, std::string_view object,
                                             std::string_view upload_id,
                                             const std::vector<UploadedPart>& parts) override;
  platform::Result<> AbortMultipartUpload(std::string_view bucket, std::string_view object,
                                          std::string_view upload_id) override;

  struct Request;
  struct Response;

 private:
  platform::Result<Response> Send(const Request& request) const;

  OssClientOptions options_;
  std::string scheme_;  // "https" or "http"
  std::string host_;    // host[:port] of the endpoint
  bool path_style_ = false;
};

// The signature of one request: base64 of HMAC-SHA1 over `string_to_sign`.
std::string SignOss(std::string_view secret, std::string_view string_to_sign);

}  // namespace common::file_store
