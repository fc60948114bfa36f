/*
 * Uploads a local file to a bucket as a multipart upload. UpLoad calls upload, which checks the
 * store record and the file, counts the parts and starts the upload; send_parts then sends them
 * from a few threads, and the upload is completed or aborted. The threads share one open file, a
 * counter that hands out part indexes and a flag that stops them after a failure.
 */
#include "common/file_store/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "platform/result/result.h"

namespace common::file_store {

namespace {

// Owns the descriptor and cannot be copied, so it is closed once. A failed open leaves −1, which
// the caller must check.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Sends every part, kPartsAtOnce at a time; the parts' tags in order, or the
// first failure (no further part is started after it).
platform::Result<std::vector<UploadedPart>> send_parts(ObjectStoreClient& client, std::string_view bucket,
                                                       std::string_view object, std::string_view upload_id, int fd,
                                                       uint64_t size, uint64_t count) {
  // One slot per part, written only by the thread that drew its index. That needs no lock and
  // leaves the tags in part order, whichever part arrives first.
  std::vector<UploadedPart> done(count);
  std::atomic<uint64_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mu;
  std::string first_error;
  auto work = [&] {
    for (uint64_t i = next++; i < count && !failed; i = next++) {
      const uint64_t offset = i * kPartSize;
      // A file of 250000 bytes gives parts of 102400, 102400 and 45200 bytes, the last at offset
      // 204800.
      const FilePart part{static_cast<int>(i + 1), fd, offset, std::min(kPartSize, size - offset)};
      auto tag = client.UploadPart(bucket, object, upload_id, part);
      if (!tag) {
        std::lock_guard lock(mu);
        // Only the thread that sets the flag first stores its message; later errors are dropped.
        if (!failed.exchange(true)) first_error = tag.error().text;
        return;
      }
      done[i] = {part.number, std::move(*tag)};
    }
  };
  {
    // The jthreads join at the end of this block, so the flag, the error and the tags are read
    // below only after every worker has stopped.
    std::vector<std::jthread> workers;
    for (uint64_t w = 0; w < std::min<uint64_t>(kPartsAtOnce, count); ++w) workers.emplace_back(work);
  }
  if (failed) return std::unexpected(first_error);
  return done;
}

platform::Result<> upload(const ALiYunOSS& store, std::string_view object, const std::string& local_file) {
  // The store record is made by its caller; nothing in the settings fills it.
  if (!store.Client) return std::unexpected("object store: the store has no client");
  if (store.BucketName.empty()) return std::unexpected("object store: the store names no bucket");
  OpenFile file(local_file);
  struct stat st {};
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0)
    return std::unexpected("open " + local_file + ": " + std::strerror(errno));
  // A directory can be opened for reading without an error, so the type needs its own check.
  if (!S_ISREG(st.st_mode)) return std::unexpected("open " + local_file + ": not a regular file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  ObjectStoreClient& client = *store.Client;
  return PartCount(size).and_then([&](uint64_t count) {
    return client.InitiateMultipartUpload(store.BucketName, object).and_then([&](const std::string& upload_id) {
      // A failed completion leads to the abort just as a failed part does. The abort's own result
      // is dropped so that the caller sees the original error.
      auto result = send_parts(client, store.BucketName, object, upload_id, file.fd(), size, count)
                        .and_then([&](const std::vector<UploadedPart>& parts) {
                          return client.CompleteMultipartUpload(store.BucketName, object, upload_id, parts);
                        });
      // An upload that is not completed would keep its parts in the bucket.
      if (!result) (void)client.AbortMultipartUpload(store.BucketName, object, upload_id);
      return result;
    });
  });
}

}  // namespace

platform::Result<uint64_t> PartCount(uint64_t size) {
  // 1024000000 bytes are 10000 whole parts and are refused; one byte less gives 9999 whole parts
  // and a short one, which passes. Checking first also keeps the rounding sum below from
  // overflowing.
  if (size / kPartSize >= kMaxParts) return std::unexpected(kTooManyParts);
  if (size == 0) return 1;
  return (size + kPartSize - 1) / kPartSize;
}

platform::Result<> ALiYunOSS::UpLoad(std::string_view yourObjectName, const std::string& localFile) const {
  auto r = upload(*this, yourObjectName, localFile);
  if (!r) platform::log::Std("Error: " + r.error().text);
  return r;
}

}  // namespace common::file_store
