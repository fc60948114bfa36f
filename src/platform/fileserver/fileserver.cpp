#include "platform/fileserver/fileserver.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/http/file_body.h"

namespace platform::fileserver {

namespace {

struct ContentTypes {
  std::shared_mutex lock;
  std::map<std::string, std::string, std::less<>> by_extension{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".xml", "text/xml; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".mp4", "video/mp4"},
      {".mp3", "audio/mpeg"},
      {".csv", "text/csv; charset=utf-8"},
  };
};

// Process-wide: start-up's route mounting adds to it before anything is
// served; the answers only read it.
ContentTypes& content_types() {
  static ContentTypes t;
  return t;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return out;
}

// Whether `file` lies below the folder `root`, both real paths as text
// (no "." or ".." names, no doubled or trailing slash but the root's "/").
bool within(std::string_view root, std::string_view file) {
  if (!file.starts_with(root)) return false;
  if (root.ends_with('/')) return file.size() > root.size();
  return file.size() > root.size() + 1 && file[root.size()] == '/';
}

// A folder's name below a root as text, without the trailing slash that a
// name given as "folder/" keeps.
std::string folder_text(const std::filesystem::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// The real path of `base` / `relative`, where `base` is a real path and
// `relative` holds plain names: while no name on the way is a symbolic link
// it is the path itself, found with one look per name (the file's own, whose
// status is kept), instead of resolving every folder above `base` again.
std::filesystem::path real_below(const std::filesystem::path& base, const std::filesystem::path& relative,
                                 std::filesystem::file_status& status, std::error_code& ec) {
  std::filesystem::path p = base;
  for (const auto& name : relative) {
    p /= name;
    status = std::filesystem::symlink_status(p, ec);
    if (ec) return {};
    if (std::filesystem::is_symlink(status)) {
      auto real = std::filesystem::canonical(base / relative, ec);
      if (!ec) status = std::filesystem::status(real, ec);
      return real;
    }
  }
  return p;
}

// Whether the real path `file` lies below one of the `folders` of the root
// whose real path is `real_root`.
bool below_any(const std::filesystem::path& real_root, const std::vector<std::string>& folders, std::string_view file) {
  std::error_code ec;
  std::filesystem::file_status status;
  for (const auto& folder : folders) {
    const auto real = real_below(real_root, std::filesystem::path(folder).lexically_normal(), status, ec);
    if (!ec && within(folder_text(real), file)) return true;
  }
  return false;
}

// A served folder's real path, looked up again once it is a second old:
// the lookup costs a system call for each name of the working folder and
// of the root, and nearly every request would pay it. A folder that is not
// there is looked up again at each request.
class RealRoot {
 public:
  // `folders`: sub-folders of the root whose real paths are kept with it.
  RealRoot(std::filesystem::path root, std::vector<std::string> folders)
      : root_(std::move(root)), folders_(std::move(folders)) {}

  struct Found {
    std::filesystem::path real;
    // The folders as their names read below the real root, and the real
    // paths of those that are there, as text.
    std::vector<std::string> named, real_folders;
    std::chrono::steady_clock::time_point at;
  };

  std::shared_ptr<const Found> Get() {
    const auto now = std::chrono::steady_clock::now();
    if (auto found = found_.load(); found && now - found->at < kFresh) return found;
    std::error_code ec;
    auto found = std::make_shared<Found>(Found{std::filesystem::canonical(root_, ec), {}, {}, now});
    if (ec) return nullptr;
    std::filesystem::file_status status;
    for (const auto& folder : folders_) {
      const auto name = std::filesystem::path(folder).lexically_normal();
      found->named.push_back(folder_text(found->real / name));
      auto real = real_below(found->real, name, status, ec);
      if (!ec) found->real_folders.push_back(folder_text(real));
    }
    found_.store(found);
    return found;
  }

 private:
  static constexpr std::chrono::seconds kFresh{1};
  std::filesystem::path root_;
  std::vector<std::string> folders_;
  std::atomic<std::shared_ptr<const Found>> found_;
};

// Paths as text: the common road (no link on the way) builds and compares
// them without splitting them into names again and again.
struct Resolved {
  std::string real_root, real_file;
  std::shared_ptr<const platform::http::FileBody> file;  // opened on the way, when it was
  // The root as looked up, when the file was opened with no link on the way.
  std::shared_ptr<const RealRoot::Found> known;
};

std::expected<Resolved, Refusal> resolve(const std::filesystem::path& root, std::string_view request_path,
                                         RealRoot* known = nullptr) {
  if (request_path.find('\0') != std::string_view::npos || request_path.find('\\') != std::string_view::npos)
    return std::unexpected(Refusal::kNotFound);
  // The names joined as text first: a path splits itself into names anew
  // at every change.
  std::string names;
  names.reserve(request_path.size());
  std::size_t pos = 0;
  while (pos <= request_path.size()) {
    const auto slash = request_path.find('/', pos);
    const auto segment =
        request_path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (segment == "." || segment == "..") return std::unexpected(Refusal::kNotFound);
    if (!segment.empty()) {
      if (!names.empty()) names += '/';
      names += segment;
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  if (names.empty()) return std::unexpected(Refusal::kNotFound);

  std::error_code ec;
  std::filesystem::path real_root;
  if (known) {
    auto found = known->Get();
    if (!found) return std::unexpected(Refusal::kNotFound);
    // Most paths hold no symbolic link: then the path below the real root
    // is the file's real path, and one lookup opens it. A link on the way
    // (or a system without the call) takes the long road below.
    const std::string& root_text = found->real.native();
    std::string file;
    file.reserve(root_text.size() + 1 + names.size());
    file += root_text;
    if (!file.ends_with('/')) file += '/';
    file += names;
    auto direct = platform::http::FileBody::OpenWithoutLinks(file);
    if (direct) return Resolved{root_text, std::move(file), std::move(*direct), std::move(found)};
    if (direct.error() != ELOOP && direct.error() != ENOSYS && direct.error() != EXDEV)
      return std::unexpected(Refusal::kNotFound);
    real_root = found->real;
  } else {
    real_root = std::filesystem::canonical(root, ec);
    if (ec) return std::unexpected(Refusal::kNotFound);
  }
  std::filesystem::file_status status;
  const auto real_file = real_below(real_root, std::filesystem::path(std::move(names)), status, ec);
  if (ec || !within(real_root.native(), real_file.native())) return std::unexpected(Refusal::kNotFound);
  if (!std::filesystem::is_regular_file(status)) return std::unexpected(Refusal::kNotFound);
  return Resolved{real_root.native(), real_file.native(), nullptr, nullptr};
}

}  // namespace

void SetContentType(std::string extension, std::string content_type) {
  auto& t = content_types();
  std::unique_lock guard(t.lock);
  t.by_extension.insert_or_assign(lower(extension), std::move(content_type));
}

std::string ContentTypeOf(std::string_view file_name) {
  const auto slash = file_name.rfind('/');
  const auto base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    auto& t = content_types();
    std::shared_lock guard(t.lock);
    if (auto it = t.by_extension.find(lower(base.substr(dot))); it != t.by_extension.end()) return it->second;
  }
  return "application/octet-stream";
}

std::expected<std::filesystem::path, Refusal> Resolve(const std::filesystem::path& root,
                                                      std::string_view request_path) {
  auto r = resolve(root, request_path);
  if (!r) return std::unexpected(r.error());
  return std::filesystem::path(std::move(r->real_file));
}

bool KnownInert(std::string_view content_type) {
  const std::string type = lower(content_type.substr(0, content_type.find(';')));
  return (type.starts_with("image/") && !type.ends_with("+xml")) || type == "application/pdf" || type == "text/plain";
}

void Static(platform::http::RouterGroup& group, std::string_view relative_path, std::string root,
            StaticOptions options) {
  auto real_root = std::make_shared<RealRoot>(root, options.inert_folders);
  auto serve = [root = std::filesystem::path(std::move(root)), real_root,
                inert = std::move(options.inert_folders)](platform::http::Context& c) {
    const auto found = resolve(root, c.Param("filepath"), real_root.get());
    auto file = !found ? nullptr : found->file ? found->file : platform::http::FileBody::Open(found->real_file);
    if (!file) {
      c.String(404, "text/plain", std::string(platform::http::Engine::kNotFoundBody));
      return;
    }
    std::string type = ContentTypeOf(found->real_file);
    // A file reached with no link on the way lies below a folder by its
    // name, or below a folder that is a link by that link's target (as
    // looked up with the root).
    const auto below = [&](const std::string& folder) { return within(folder, found->real_file); };
    const bool below_inert = found->known ? std::ranges::any_of(found->known->named, below) ||
                                                std::ranges::any_of(found->known->real_folders, below)
                                          : below_any(found->real_root, inert, found->real_file);
    if (below_inert) {
      c.SetHeader("Content-Security-Policy", "sandbox");
      c.SetHeader("X-Content-Type-Options", "nosniff");
      if (!KnownInert(type)) c.SetHeader("Content-Disposition", "attachment");
    }
    // HEAD gets the same answer; the server sends its length without the body.
    c.File(200, type, std::move(file));
  };
  const std::string pattern = platform::http::JoinPaths(relative_path, "/*filepath");
  group.GET(pattern, platform::http::Handler("Static", serve));
  group.HEAD(pattern, platform::http::Handler("Static", serve));
}

}  // namespace platform::fileserver
