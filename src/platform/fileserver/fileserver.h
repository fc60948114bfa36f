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
#include <vector>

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

// Whether a file of this content type is known to run no script when a
// browser shows it inline: images other than SVG, PDF and plain text.
bool KnownInert(std::string_view content_type);

struct StaticOptions {
  // Sub-folders of the root whose files come from outside (uploads): they
  // are answered with "Content-Security-Policy: sandbox" and
  // "X-Content-Type-Options: nosniff", and those that are not KnownInert
  // also with "Content-Disposition: attachment", so they never run script
  // on the server's own origin. A type missing from the list is a download.
  std::vector<std::string> inert_folders;
};

// Registers GET and HEAD of `relative_path` + "/*filepath" on `group`,
// serving the files under `root` (relative to the working folder, read at
// each request, so files added later are served; the root's own real path
// is looked up again once a second, so a root moved to another folder by
// a symbolic link is followed within a second).
void Static(platform::http::RouterGroup& group, std::string_view relative_path, std::string root,
            StaticOptions options = {});

}  // namespace platform::fileserver
