/*
 * Keeps API documents by instance name and renders them from their templates on request.
 * Registration stores the template with its field values; reading finds the entry and fills the
 * placeholders anew each time, falling back to the raw template when that fails. One process-wide
 * map behind a reader-writer lock is the only shared state.
 */
#include "platform/swagger/swagger.h"

#include <boost/json.hpp>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/json/json.h"

namespace platform::swagger {

namespace {

// Lets {{ .Title }} and {{.Title}} name the same action. Only spaces and tabs at the ends go;
// those inside the action must match exactly.
std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// The inside of a JSON string, so that the document stays JSON whatever the
// description holds.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  platform::json::append_escaped(text, out);
  return out;
}

std::string marshal(const std::vector<std::string>& list) {
  boost::json::array array;
  for (const auto& item : list) array.emplace_back(item);
  return platform::json::serialize(array);
}

Result<std::string> action_value(const Spec& spec, const std::string& action) {
  if (action == "marshal .Schemes") return marshal(spec.Schemes);
  if (action == "escape .Description") return escape(spec.Description);
  if (action == ".Title") return spec.Title;
  if (action == ".Version") return spec.Version;
  if (action == ".Host") return spec.Host;
  if (action == ".BasePath") return spec.BasePath;
  return std::unexpected("unknown placeholder {{" + action + "}}");
}

// The transparent comparator lets a lookup by string_view go without building a string.
struct Registry {
  std::shared_mutex lock;
  std::map<std::string, Spec, std::less<>> specs;
};

// Process-wide: filled at process start, before any request reads it.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// One pass from left to right. In "a{{.Host}}b" the opening is at 1 and the closing at 8, so the
// action is the 5 characters from 3, and reading resumes at 10. Inserted values are not scanned
// again, so a description that contains "{{" does no harm.
Result<std::string> Render(const Spec& spec) {
  const std::string_view text = spec.SwaggerTemplate;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto open = text.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    const auto close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return std::unexpected("unclosed placeholder at byte " + std::to_string(open));
    out.append(text.substr(pos, open - pos));
    auto value = action_value(spec, trim(text.substr(open + 2, close - open - 2)));
    if (!value) return std::unexpected(value.error());
    out += *value;
    pos = close + 2;
  }
  return out;
}

std::string Spec::ReadDoc() const {
  auto rendered = Render(*this);
  return rendered ? std::move(*rendered) : SwaggerTemplate;
}

void Register(Spec spec) {
  auto& r = registry();
  std::unique_lock guard(r.lock);
  // Copied before the call, because the same call moves the spec that holds it.
  std::string name = spec.InfoInstanceName;
  r.specs.insert_or_assign(std::move(name), std::move(spec));
}

std::optional<std::string> ReadDoc(std::string_view instance_name) {
  auto& r = registry();
  // Held while rendering too, since the entry is read in place; readers do not block each other.
  std::shared_lock guard(r.lock);
  const auto it = r.specs.find(instance_name);
  if (it == r.specs.end()) return std::nullopt;
  return it->second.ReadDoc();
}

}  // namespace platform::swagger
