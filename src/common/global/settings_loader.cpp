/*
 * Turns the parsed settings file into a read-only snapshot held by the runtime, then acts on it:
 * the logger is set up first, the callbacks run after. The first load and a reload both read,
 * build, swap and apply. A file that cannot be read ends the process on the first load, but on a
 * reload leaves the snapshot in force. Reloads run from the watcher's callback under a mutex, so
 * each one builds on the snapshot the one before it left.
 */
#include "common/global/settings_loader.h"

#include <memory>
#include <mutex>

#include "platform/json/record.h"
#include "platform/log/log.h"
#include "platform/result/result.h"
#include "platform/settings/settings_file.h"

namespace common::global {

namespace rec = platform::record;

platform::Result<Settings> BuildSettings(const boost::json::value& tree, const Settings& previous) {
  Settings next = previous;
  // A tree without an object under "settings" gives back `previous` as it is, with its "*" entry
  // not derived again.
  if (!tree.is_object()) return next;
  const boost::json::value* section = rec::find_key(tree.get_object(), "settings");
  if (!section || !section->is_object()) return next;
  // A value of the wrong type leaves its key as it was; the rest is read.
  (void)rec::from_json(*section, next, {.weak = true});
  const boost::json::value* dbs = rec::find_key(section->get_object(), "databases");
  const bool named = dbs && dbs->is_object() && !dbs->get_object().empty();
  // `next` began as a copy and may carry an older "*" entry, so it is derived at each build: when
  // a reload changes `database` from A to B and names no `databases`, "*" moves to B. An empty
  // `databases` object counts as naming none.
  if (!named) next.Databases = {{"*", next.Database}};
  return next;
}

namespace {

void apply_settings(Runtime& runtime, const Settings& s, const std::vector<SetupCallback>& callbacks) {
  const auto& l = s.Logger;
  if (auto r = runtime.LogOutput().Setup({l.Type, l.Path, l.Level, l.Stdout, l.Cap}); !r)
    platform::log::StdFatal(r.error().text);
  for (const auto& cb : callbacks) cb();
}

std::string listen_address(const Settings& s) { return s.Application.Host + ":" + std::to_string(s.Application.Port); }

}  // namespace

void LoadSettings(Runtime& runtime, const std::string& path, std::vector<SetupCallback> callbacks, bool watch) {
  auto tree = platform::settings::ReadFile(path);
  if (!tree) platform::log::StdFatal("New config object fail: " + tree.error().text);
  auto built = BuildSettings(*tree, Settings{});
  if (!built) platform::log::StdFatal("New config object fail: " + built.error().text);
  runtime.SwapSettings(std::make_shared<const Settings>(std::move(*built)));
  // The swap comes first because the callbacks take no arguments: what they read from `runtime`
  // must already be the new snapshot.
  apply_settings(runtime, *runtime.SettingsInForce(), callbacks);
  platform::log::Std("!!! config init");
  if (!watch) return;

  // The listener is made once, from the first load.
  const std::string listening = listen_address(*runtime.SettingsInForce());
  // Held by pointer because a mutex cannot be moved, while the closure that uses it is.
  auto reloading = std::make_shared<std::mutex>();  // one reload at a time
  auto on_change = [&runtime, path, callbacks, listening, reloading] {
    std::lock_guard lock(*reloading);
    auto changed = platform::settings::ReadFile(path);
    if (!changed) {
      platform::log::Std("config reload skipped: " + changed.error().text);
      return;
    }
    // An editor that truncates before it writes shows an empty file first;
    // applying it would set every key back to what the file said before.
    if (changed->is_null() || (changed->is_object() && changed->get_object().empty())) {
      platform::log::Std("config reload skipped: " + path + ": empty file");
      return;
    }
    // Holding this pointer keeps the old snapshot alive past the swap, for the address comparison
    // below.
    const auto previous = runtime.SettingsInForce();
    auto next = BuildSettings(*changed, *previous);
    if (!next) return;
    // Taken before `*next` is moved into the snapshot.
    const std::string address = listen_address(*next);
    runtime.SwapSettings(std::make_shared<const Settings>(std::move(*next)));
    apply_settings(runtime, *runtime.SettingsInForce(), callbacks);
    platform::log::Std("!!! config change and reload");
    // Compared with the snapshot just replaced, so the note appears when the address changes and
    // not again at each later reload.
    if (address != listen_address(*previous))
      platform::log::Std("config reload: application host and port " + address +
                         " apply at the next start; the server still listens on " + listening);
  };
  auto w = platform::settings::Watcher::Start(path, std::move(on_change));
  if (!w) {
    platform::log::Std("config watch error: " + w.error().text);
    return;
  }
  runtime.KeepSettingsWatch(std::shared_ptr<platform::settings::Watcher>(std::move(*w)));
}

}  // namespace common::global
