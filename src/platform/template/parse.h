// Parsing of template text (internal to this folder).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result/result.h"
#include "platform/template/template.h"
#include "platform/template/tree.h"

namespace platform::text_template::detail {

Result<std::shared_ptr<Set>> parse_set(std::string_view name, std::string_view text);

}  // namespace platform::text_template::detail
