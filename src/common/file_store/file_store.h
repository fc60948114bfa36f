// Pushing a stored file on to an object-store bucket.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_store/object_store.h"
#include "platform/result/result.h"

namespace common::file_store {

inline constexpr uint64_t kPartSize = 102400;  // the smallest part the store takes
inline constexpr int kPartsAtOnce = 3;
inline constexpr uint64_t kMaxParts = 10000;  // the store's limit per upload
inline constexpr const char* kTooManyParts = "Too many parts, please increase part size";

// The store record; its maker gives the client and the bucket.
struct ALiYunOSS {
  std::shared_ptr<ObjectStoreClient> Client;
  std::string BucketName;

  // Uploads the file at `localFile` as `yourObjectName`: parts of kPartSize
  // bytes (the last one shorter), kPartsAtOnce in flight, the object
  // completed once every part arrived and the upload aborted on a failure.
  // A failure is also written to the standard log as "Error: " and the error.
  platform::Result<> UpLoad(std::string_view yourObjectName, const std::string& localFile) const;
};

// The number of parts of a file of `size` bytes, or kTooManyParts when it
// holds kMaxParts whole parts or more. An empty file goes up as one empty
// part, so that the object exists.
platform::Result<uint64_t> PartCount(uint64_t size);

}  // namespace common::file_store
