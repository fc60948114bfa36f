// The document registry of the API-documentation viewer: Swagger 2.0
// documents registered by instance name at process start and rendered when
// the viewer asks for one.
//
// A document is stored as a template: the JSON text with six placeholders
// that rendering fills from the record's fields:
//   {{ marshal .Schemes }}    the schemes as a JSON list
//   {{escape .Description}}   the description as the inside of a JSON
//                             string (platform::json::append_escaped)
//   {{.Title}} {{.Version}} {{.Host}} {{.BasePath}}   the texts as they are
// Any other "{{ ... }}", or a "{{" without its "}}", makes the template
// unrenderable; the stored text is then served unchanged.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

namespace platform::swagger {

struct Spec {
  std::string Version;
  std::string Host;
  std::string BasePath;
  std::vector<std::string> Schemes;
  std::string Title;
  std::string Description;
  std::string InfoInstanceName;
  std::string SwaggerTemplate;

  // The rendered document, or the stored text when it cannot be rendered.
  std::string ReadDoc() const;
};

// Fills the placeholders; the error names the first fault.
Result<std::string> Render(const Spec& spec);

// Registers `spec` under its InfoInstanceName, replacing an earlier one of
// that name. Done at process start, before any request reads the registry.
void Register(Spec spec);

// The rendered document of an instance; nullopt when none is registered.
std::optional<std::string> ReadDoc(std::string_view instance_name);

}  // namespace platform::swagger
