#include "platform/file/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/log.h"

namespace platform::file {

namespace {
void log_failure(std::string_view step, const std::string& path, int error) {
  log::Std(std::string(step) + " " + path + ": " + std::strerror(error));
}
}  // namespace

bool WriteLogged(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    log_failure("open", path, errno);
    // The write that follows has no file to write to.
    log_failure("write", path, EBADF);
    return false;
  }
  bool written = true;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log_failure("write", path, n < 0 ? errno : EIO);
      written = false;
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0 && written) {
    log_failure("close", path, errno);
    written = false;
  }
  return written;
}

}  // namespace platform::file
