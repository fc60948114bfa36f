// The folder of uploaded files below the working directory, which the
// "/static" route serves: stored names, the folder itself and the writing
// of an upload. The file upload and the avatar upload both store here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/service/error.h"

namespace common::upload {

// The folder relative to the working directory, and below "/static".
inline constexpr std::string_view kFolder = "static/uploadfile/";
inline constexpr std::string_view kSubfolder = "uploadfile";
// Stored files are named in URLs as "/" + kFolder + stored name.
inline constexpr std::string_view kUrlFolder = "/static/uploadfile/";

// An uploaded file's own name up to its first NUL byte. Whatever reads the
// name as a C string (the file system, most tools) ends it there, so the
// name is cut there before anything is taken from it: "a.txt\0.php" is
// "a.txt", never a ".php" file.
std::string_view OwnName(std::string_view filename);

// The extension of an uploaded file's own name (OwnName): from the last "."
// that follows the last "/", empty when there is none. An extension holding
// a control byte is dropped, so a stored name never holds one.
std::string ExtensionOf(std::string_view filename);

// A new random lower-case UUID followed by `extension`.
std::string NewStoredName(std::string_view extension);

// Creates the folder with its parents when missing (0777 before the umask).
common::service::Result<> EnsureFolder();

// What Save does when the stored name exists already: a fresh name never
// should (kRefuse); a name chosen for several writes in turn takes the last
// one's bytes (kReplace).
enum class Existing { kRefuse, kReplace };

// Writes `bytes` to kFolder + stored_name (0666 before the umask). A failed
// or short write removes what was written.
common::service::Result<> Save(std::string_view stored_name, std::string_view bytes,
                               Existing existing = Existing::kRefuse);

// The content type of stored bytes: the sniffer on a zero-padded buffer
// of the first kSniffLength bytes.
inline constexpr std::size_t kSniffLength = 512;
std::string SniffedType(std::string_view bytes);

}  // namespace common::upload
