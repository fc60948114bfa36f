// A file sent as the body of an answer (Context::File). The server writes
// it in bounded pieces once the chain has returned (the kernel copies them
// straight to a plain connection; a TLS connection gets them read on a
// worker), so a large file is never held whole in memory, however slowly
// the client reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::http {

class FileBody {
 public:
  // The regular file at `path`, open for reading; null when it cannot be
  // opened or is not a regular file. Its size is taken now: the answer
  // sends that many bytes.
  static std::shared_ptr<const FileBody> Open(const std::filesystem::path& path);
  // The same for a path that must hold no symbolic link: the errno when it
  // cannot be opened so (ELOOP for a link on the way), or 0 when it is not
  // a regular file.
  static std::expected<std::shared_ptr<const FileBody>, int> OpenWithoutLinks(const std::string& path);

  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  std::uint64_t Size() const { return size_; }
  // Reads up to `length` bytes from `offset` into `out`: the count read,
  // 0 past the end, -1 on a failure.
  std::int64_t ReadAt(std::uint64_t offset, char* out, std::size_t length) const;
  // Copies up to `length` bytes from `offset` to the socket `socket_fd` in
  // the kernel (sendfile): the count sent, 0 past the end, else the errno
  // (EAGAIN when a non-blocking socket is full).
  std::expected<std::size_t, int> SendTo(int socket_fd, std::uint64_t offset, std::size_t length) const;

 private:
  FileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  static std::shared_ptr<const FileBody> Of(int fd);
  int fd_;
  std::uint64_t size_;
};

}  // namespace platform::http
