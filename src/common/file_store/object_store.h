// What an upload needs of an object store: the four calls of a multipart
// upload. A part is named by its place in an open file, so a client reads
// the bytes only when it sends them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

namespace common::file_store {

struct FilePart {
  int number = 0;  // 1, 2, ...
  int fd = -1;     // the open file; read with pread, never moved
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct UploadedPart {
  int number = 0;
  std::string etag;  // as the store answered it
};

class ObjectStoreClient {
 public:
  virtual ~ObjectStoreClient() = default;
  // Starts an upload of `object` into `bucket`; its upload id.
  virtual platform::Result<std::string> InitiateMultipartUpload(std::string_view bucket, std::string_view object) = 0;
  // Sends one part; the tag the store gave it. Called from several threads
  // at once.
  virtual platform::Result<std::string> UploadPart(std::string_view bucket, std::string_view object,
                                                   std::string_view upload_id, const FilePart& part) = 0;
  // Joins the parts, in the order given, into the object.
  virtual platform::Result<> CompleteMultipartUpload(std::string_view bucket, std::string_view object,
                                                     std::string_view upload_id,
                                                     const std::vector<UploadedPart>& parts) = 0;
  // Drops an upload that will not be completed, with the parts it holds.
  virtual platform::Result<> AbortMultipartUpload(std::string_view bucket, std::string_view object,
                                                  std::string_view upload_id) = 0;
};

}  // namespace common::file_store
