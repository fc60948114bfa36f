#include "docs/admin/docs.h"

#include <string>

namespace docs::admin {

// The template text, embedded from doc_template.json at build time.
std::string_view DocTemplate();

platform::swagger::Spec SwaggerInfo() {
  platform::swagger::Spec spec;
  spec.InfoInstanceName = std::string(kInstanceName);
  spec.SwaggerTemplate = std::string(DocTemplate());
  return spec;
}

void Register() { platform::swagger::Register(SwaggerInfo()); }

}  // namespace docs::admin
