// Stored names that the templates write into generated source as code, not
// inside a literal: the class name, the key's field name, and each column's
// field name and type. Unlike stored texts (source_literals.h) they cannot
// be escaped, so a name that is no identifier is refused before any source
// is rendered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/other/models/tools/sys_tables.h"

namespace app::other::apis::tools {

// An identifier in C++ and JavaScript alike: an ASCII letter or "_", then
// letters, digits and "_", and no keyword of either language.
bool IsSourceIdentifier(std::string_view name);

// The column types the templates know: "int", "string" and "time.Time".
bool IsSourceType(std::string_view type);

// The answer's text for the first name of `tab` that cannot stand in
// generated source, nullopt when every name can.
std::optional<std::string> UnfitSourceName(const app::other::models::tools::SysTables& tab);

}  // namespace app::other::apis::tools
