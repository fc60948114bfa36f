// Writing generated files (module skeletons, migration versions, generated
// code) the way every generator of this server writes them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/result/result.h"

namespace platform::file {

// Writes text to path: the file is created with read and write permission
// for everybody as far as the process's file-creation mask allows, or
// emptied first when it exists. A file that cannot be opened is logged on
// the plain logger twice, the opening failure and then the failure of the
// write that follows; a failed write is logged once. Nothing is thrown: the
// caller goes on with its next file. Returns whether the whole text was written.
bool WriteLogged(const std::string& path, std::string_view text);

// As WriteLogged, for callers that answer the failure ("<path>: <reason>"),
// except that a file that cannot be opened is logged once: nothing is
// written to it.
Result<void> Write(const std::string& path, std::string_view text);

}  // namespace platform::file
