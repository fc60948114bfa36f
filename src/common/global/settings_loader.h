// Loading, applying and reloading the settings file.
#pragma once

#include <boost/json.hpp>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "platform/result/result.h"

namespace common::global {

using SetupCallback = std::function<void()>;

// Reads the file into a new snapshot built over `previous` (keys absent from
// the file keep their previous values) and derives host "*" from `database`
// whenever the file names no `databases`.
platform::Result<Settings> BuildSettings(const boost::json::value& tree, const Settings& previous);

// The first load: fills `runtime`'s snapshot, sets up the levelled logger, runs the
// callbacks in order and writes "!!! config init". Ends the process (status
// 1) with "New config object fail: ..." when the file cannot be read or
// parsed. With `watch`, every later change of the file is applied the same
// way and "!!! config change and reload" is written; a change that cannot
// be read or parsed, or leaves the file empty, is not applied ("config
// reload skipped: ..."). The listen address is not re-bound: a reload that
// changes application host or port says it applies at the next start.
// The watcher lives as long as `runtime`.
void LoadSettings(Runtime& runtime, const std::string& path, std::vector<SetupCallback> callbacks, bool watch);

}  // namespace common::global
