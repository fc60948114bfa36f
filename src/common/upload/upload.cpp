/*
 * Turns the name of an uploaded file into a stored name and writes the bytes under it. ExtensionOf
 * takes the extension, NewStoredName puts it behind a random UUID, and Save writes the file.
 * EnsureFolder has to succeed before the first Save, since opening a file creates no directories.
 */
#include "common/upload/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/sniff/sniff.h"
#include "platform/uuid/uuid.h"

namespace common::upload {

namespace {

// Reads errno as it stands, so call it straight after the failing call.
std::string errno_text(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string_view OwnName(std::string_view filename) { return filename.substr(0, filename.find('\0')); }

std::string ExtensionOf(std::string_view filename) {
  const std::string_view own_name = OwnName(filename);
  const auto slash = own_name.rfind('/');
  const auto base = slash == std::string_view::npos ? own_name : own_name.substr(slash + 1);
  const auto dot = base.rfind('.');
  // "dir.d/a.tar.gz" gives ".gz", while "dir.d/file" gives nothing, because its only dot comes
  // before the slash.
  if (dot == std::string_view::npos) return {};
  const auto extension = base.substr(dot);
  for (char ch : extension)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return {};
  return std::string(extension);
}

std::string NewStoredName(std::string_view extension) { return platform::uuid::NewRandom() + std::string(extension); }

common::service::Result<> EnsureFolder() {
  std::error_code ec;
  std::filesystem::create_directories(std::string(kFolder), ec);
  if (ec) return std::unexpected("mkdir " + std::string(kFolder) + ": " + ec.message());
  return {};
}

common::service::Result<> Save(std::string_view stored_name, std::string_view bytes, Existing existing) {
  const std::string path = std::string(kFolder) + std::string(stored_name);
  // A fresh name never meets an existing file; O_EXCL keeps it that way.
  const int mode = existing == Existing::kRefuse ? O_EXCL : O_TRUNC;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0666);
  // Returning here skips the unlink below, so a file that O_EXCL refused to open stays untouched.
  if (fd < 0) return std::unexpected(errno_text("open", path));
  std::size_t done = 0;
  // One write may take only part of the bytes, so the loop goes on from `done`; a signal before
  // any byte was written just repeats the call.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::string failure;
  if (done < bytes.size()) failure = errno_text("write", path);
  // Some file systems report a failed write only at close. An earlier write error keeps its own
  // text.
  if (::close(fd) != 0 && failure.empty()) failure = errno_text("close", path);
  if (failure.empty()) return {};
  ::unlink(path.c_str());
  return std::unexpected(failure);
}

std::string SniffedType(std::string_view bytes) {
  std::string buffer(kSniffLength, '\0');
  // The copy stops at the end of the shorter side: a 10-byte file leaves 502 zero bytes.
  bytes.copy(buffer.data(), kSniffLength);
  return std::string(platform::sniff::DetectContentType(buffer));
}

}  // namespace common::upload
