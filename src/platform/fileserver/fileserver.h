// Serving the files of a folder under a route prefix (GET and HEAD), with a
// process-wide table of content types by file extension.
//
// A request path never leads out of the folder: a path with a "." or ".."
// segment, a backslash or a NUL byte is not found (percent-encoded forms
// included, since the router matches the decoded path), and so is a file
// whose real path, symbolic links resolved, lies outside the folder's real
// path. Folders are not listed: they are not found either.
//
// A file is answered as a file body (Context::File): the server sends it
// in pieces, never holding it whole.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/http/router.h"

namespace platform::fileserver {

// Sets the content type served for files ending in `extension` (".js").
void SetContentType(std::string extension, std::string content_type);
// The content type for a file name: by its extension (without regard to
// case), "application/octet-stream" when the extension is unknown.
std::string ContentTypeOf(std::string_view file_name);

enum class Refusal { kNotFound };

// The real path of the regular file that `request_path` ("/js/app.js")
// names under `root`, or a refusal.
std::expected<std::filesystem::path, Refusal> Resolve(const std::filesystem::path& root, std::string_view request_path);

// Registers GET and HEAD of `relative_path` + "/*filepath" on `group`,
// serving the files under `root` (relative to the working folder, read at
// each request, so files added later are served).
void Static(platform::http::RouterGroup& group, std::string_view relative_path, std::string root);

}  // namespace platform::fileserver
