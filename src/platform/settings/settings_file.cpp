/*
 * Loads a settings file into one JSON tree and signals later changes of it. ReadFile passes the
 * raw bytes through SubstituteEnv and hands the result to Parse, which picks a parser by extension
 * and turns its tree recursively into boost::json values. Because substitution comes before
 * parsing, a variable's value can bring in syntax of the format as well as data. Watcher stands
 * apart from that path: one thread waits on inotify and calls back without content, so the
 * callback has to read the file again itself.
 */
#include "platform/settings/settings_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <toml++/toml.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

#include "platform/json/json.h"

namespace platform::settings {

std::string SubstituteEnv(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      size_t j = i + 2;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      // An empty name or a missing brace makes no placeholder, so "${}" and "${A-B}" are copied as
      // they stand. With A=1, "x${A}y" gives "x1y". The scan resumes behind the brace in the
      // input, so an inserted value is not expanded again.
      if (j < text.size() && text[j] == '}' && j > i + 2) {
        const std::string name(text.substr(i + 2, j - i - 2));
        if (const char* v = std::getenv(name.c_str())) out += v;
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

namespace {

// Tries null, switch, integer, decimal and then text. Integers must come before decimals, or "10"
// would become 10.0.
boost::json::value yaml_scalar(const YAML::Node& n) {
  const std::string& s = n.Scalar();
  if (n.Tag() == "!") return boost::json::value(s);  // quoted: always text
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    return s.empty() ? boost::json::value("") : boost::json::value(nullptr);
  }
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  char* end = nullptr;
  // errno is cleared because strtoll sets it only on failure. Base 10 reads "010" as 10, and a
  // number too large for 64 bits leaves ERANGE and goes on to the decimal reading.
  errno = 0;
  const long long ll = std::strtoll(s.c_str(), &end, 10);
  if (errno == 0 && end && *end == '\0' &&
      (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '+'))
    return boost::json::value(static_cast<int64_t>(ll));
  errno = 0;
  const double d = std::strtod(s.c_str(), &end);
  // The whole text must be consumed, so "1.2.3" stays text while ".5" becomes 0.5. The test of the
  // first character keeps words that strtod accepts, such as "nan", as text.
  if (errno == 0 && end && *end == '\0' &&
      (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '.'))
    return boost::json::value(d);
  return boost::json::value(s);
}

boost::json::value from_yaml(const YAML::Node& n) {
  switch (n.Type()) {
    case YAML::NodeType::Map: {
      boost::json::object o;
      // A key met twice keeps its last value. A key that is itself a map or a list throws here,
      // which Parse catches as a YAML::Exception.
      for (const auto& kv : n) o[kv.first.as<std::string>()] = from_yaml(kv.second);
      return o;
    }
    case YAML::NodeType::Sequence: {
      boost::json::array a;
      for (const auto& e : n) a.push_back(from_yaml(e));
      return a;
    }
    case YAML::NodeType::Scalar:
      return yaml_scalar(n);
    default:
      return nullptr;
  }
}

boost::json::value from_toml(const toml::node& n) {
  if (auto* t = n.as_table()) {
    boost::json::object o;
    for (const auto& [k, v] : *t) o[std::string(k.str())] = from_toml(v);
    return o;
  }
  if (auto* a = n.as_array()) {
    boost::json::array out;
    for (const auto& e : *a) out.push_back(from_toml(e));
    return out;
  }
  if (auto* s = n.as_string()) return boost::json::value(s->get());
  if (auto* i = n.as_integer()) return boost::json::value(i->get());
  if (auto* f = n.as_floating_point()) return boost::json::value(f->get());
  if (auto* b = n.as_boolean()) return boost::json::value(b->get());
  // JSON has no date or time type, so these become their printed form, such as "1979-05-27".
  std::ostringstream os;
  if (auto* d = n.as_date_time())
    os << *d;
  else if (auto* dd = n.as_date())
    os << *dd;
  else if (auto* tt = n.as_time())
    os << *tt;
  return boost::json::value(os.str());
}

// Elements become object members; an element that holds only text becomes
// that text; a name met twice becomes a list.
boost::json::value from_xml(const pugi::xml_node& node) {
  bool has_children = false;
  for (auto child : node.children())
    if (child.type() == pugi::node_element) has_children = true;
  // An element without child elements is a leaf: an empty one gives "", and its attributes are not
  // read.
  if (!has_children) return boost::json::value(node.text().get());
  boost::json::object o;
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    boost::json::value v = from_xml(child);
    // from_xml itself returns only text or an object, so an array found here was made by an
    // earlier repeat. Three <a> elements holding 1, 2 and 3 take the member from "1" to ["1","2"]
    // to ["1","2","3"]. A single one stays a plain value, so readers must expect both shapes.
    auto it = o.find(child.name());
    if (it == o.end()) {
      o[child.name()] = std::move(v);
    } else if (it->value().is_array() && child.previous_sibling(child.name()) && it->value().get_array().size() > 1) {
      it->value().get_array().push_back(std::move(v));
    } else {
      boost::json::array a{it->value(), std::move(v)};
      it->value() = std::move(a);
    }
  }
  return o;
}

}  // namespace

Result<boost::json::value> Parse(std::string_view text, std::string_view ext) {
  if (ext == "yaml" || ext == "yml") {
    try {
      return from_yaml(YAML::Load(std::string(text)));
    } catch (const YAML::Exception& e) {
      // e.msg is the kind of fault; the mark its place. Never the text itself.
      return std::unexpected("yaml: " + e.msg + " at line " + std::to_string(e.mark.line + 1) + ", column " +
                             std::to_string(e.mark.column + 1));
    }
  }
  if (ext == "json") return platform::json::parse(text);
  if (ext == "toml") {
    try {
      return from_toml(toml::parse(text));
    } catch (const toml::parse_error& e) {
      return std::unexpected("toml: " + std::string(e.description()) + " at line " +
                             std::to_string(e.source().begin.line) + ", column " +
                             std::to_string(e.source().begin.column));
    }
  }
  if (ext == "xml") {
    pugi::xml_document doc;
    const auto r = doc.load_buffer(text.data(), text.size());
    if (!r)
      return std::unexpected(std::string("xml: ") + r.description() + " at " +
                             platform::json::line_column(text, static_cast<size_t>(r.offset)));
    // The root element's own name is kept as the outermost key.
    boost::json::object o;
    for (auto child : doc.children())
      if (child.type() == pugi::node_element) o[child.name()] = from_xml(child);
    return o;
  }
  return std::unexpected("Unsupported Config Type \"" + std::string(ext) + "\"");
}

Result<boost::json::value> ReadFile(const std::string& path) {
  // Plain reads, so that a read failure (a folder in the file's place) is
  // told apart from an empty file, which streams would not do.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("open " + path + ": " + std::strerror(errno));
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int failure = errno;
      ::close(fd);
      return std::unexpected("read " + path + ": " + std::strerror(failure));
    }
    break;
  }
  ::close(fd);
  const auto dot = path.find_last_of('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  // Positions in parse errors refer to the text after substitution. A path without a dot has an
  // empty extension, which Parse refuses.
  return Parse(SubstituteEnv(text), ext);
}

struct Watcher::Impl {
  int fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::thread thread;
};

Watcher::Watcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters: the byte wakes the thread's poll, join waits for a running callback to end,
// and only then are the descriptors closed that the thread was using. It must not run on the
// watcher's own thread, which cannot join itself.
Watcher::~Watcher() {
  if (!impl_) return;
  if (impl_->stop_pipe[1] >= 0) (void)!::write(impl_->stop_pipe[1], "x", 1);
  if (impl_->thread.joinable()) impl_->thread.join();
  for (int fd : {impl_->fd, impl_->stop_pipe[0], impl_->stop_pipe[1]})
    if (fd >= 0) ::close(fd);
}

Result<std::unique_ptr<Watcher>> Watcher::Start(const std::string& path, std::function<void()> on_change) {
  namespace fs = std::filesystem;
  auto impl = std::make_unique<Impl>();
  // Nonblocking, because the thread reads until nothing is left and would otherwise hang in read,
  // deaf to the stop pipe.
  impl->fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (impl->fd < 0 || ::pipe2(impl->stop_pipe, O_CLOEXEC) != 0) return std::unexpected(std::strerror(errno));
  // The folder is watched, not the file: editors replace files by rename.
  fs::path file = fs::absolute(path);
  const std::string dir = file.parent_path().string();
  const std::string name = file.filename().string();
  if (inotify_add_watch(impl->fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0)
    return std::unexpected(std::strerror(errno));
  const int fd = impl->fd, stop = impl->stop_pipe[0];
  impl->thread = std::thread([fd, stop, name, cb = std::move(on_change)] {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Stop is looked at before the events, so a pending change starts no callback once stopping
      // has begun.
      if (p[1].revents) return;
      bool changed = false;
      for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        // Events vary in length: a fixed header, then `len` bytes of name. Events for other files
        // in the folder are passed over.
        for (char* at = buf; at < buf + n;) {
          auto* ev = reinterpret_cast<inotify_event*>(at);
          if (ev->len && name == ev->name) changed = true;
          at += sizeof(inotify_event) + ev->len;
        }
      }
      if (!changed) continue;
      // Let a burst of events (truncate, write, close) settle into one reload.
      pollfd s{stop, POLLIN, 0};
      // Waiting on the stop pipe serves as a 100 ms sleep that destruction can cut short.
      if (::poll(&s, 1, 100) > 0) return;
      // Events queued meanwhile are dropped before the callback, which covers them; a later change
      // queues a new one.
      while (::read(fd, buf, sizeof buf) > 0) {
      }
      // An exception leaving the callback would end the process, as nothing on this thread catches
      // it.
      cb();
    }
  });
  return std::unique_ptr<Watcher>(new Watcher(std::move(impl)));
}

}  // namespace platform::settings
