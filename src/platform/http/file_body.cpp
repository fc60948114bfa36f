/*
 * Turns a path into a shared, read-only handle on a regular file and serves its bytes by offset.
 * Both ways of opening end in Of, which takes over the descriptor: it closes it on refusal, else
 * the FileBody's destructor does. Reads and sends take the offset from the caller and leave the
 * descriptor's own position alone.
 */
#include "platform/http/file_body.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform::http {

std::shared_ptr<const FileBody> FileBody::Open(const std::filesystem::path& path) {
  // Non-blocking, so that something put in the file's place (a pipe) cannot
  // hold the opening thread; regular files ignore the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  return Of(fd);
}

std::expected<std::shared_ptr<const FileBody>, int> FileBody::OpenWithoutLinks(const std::string& path) {
  // Zeroed because openat2 refuses a call whose mode is set without a creating flag.
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd < 0) return std::unexpected(errno);
  auto file = Of(static_cast<int>(fd));
  // Of failed after a successful open, so 0, which is no errno, tells this case apart.
  if (!file) return std::unexpected(0);
  return file;
}

std::shared_ptr<const FileBody> FileBody::Of(int fd) {
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the file served.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<const FileBody>(new FileBody(fd, static_cast<std::uint64_t>(st.st_size)));
}

FileBody::~FileBody() { ::close(fd_); }

std::int64_t FileBody::ReadAt(std::uint64_t offset, char* out, std::size_t length) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

std::expected<std::size_t, int> FileBody::SendTo(int socket_fd, std::uint64_t offset, std::size_t length) const {
  off_t at = static_cast<off_t>(offset);
  for (;;) {
    // May send less than `length`; the caller goes on from offset plus the count.
    const ssize_t n = ::sendfile(socket_fd, fd_, &at, length);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

}  // namespace platform::http
