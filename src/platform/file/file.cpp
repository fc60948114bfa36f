#include "platform/file/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/log.h"

namespace platform::file {

namespace {
// Logs the failed step and gives its reason.
std::string log_failure(std::string_view step, const std::string& path, int error) {
  std::string reason = std::strerror(error);
  log::Std(std::string(step) + " " + path + ": " + reason);
  return reason;
}

// Whether a file that cannot be opened also logs the write it cannot take.
enum class AfterFailedOpen { kStop, kLogTheWrite };

Result<void> write_file(const std::string& path, std::string_view text, AfterFailedOpen after) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::string reason = log_failure("open", path, errno);
    // The write that follows has no file to write to.
    if (after == AfterFailedOpen::kLogTheWrite) log_failure("write", path, EBADF);
    return std::unexpected(path + ": " + reason);
  }
  std::string failure;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = log_failure("write", path, n < 0 ? errno : EIO);
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0 && failure.empty()) failure = log_failure("close", path, errno);
  if (!failure.empty()) return std::unexpected(path + ": " + failure);
  return {};
}

}  // namespace

Result<void> Write(const std::string& path, std::string_view text) {
  return write_file(path, text, AfterFailedOpen::kStop);
}

bool WriteLogged(const std::string& path, std::string_view text) {
  return write_file(path, text, AfterFailedOpen::kLogTheWrite).has_value();
}

}  // namespace platform::file
