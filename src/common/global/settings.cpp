/*
 * Holds one process-wide settings snapshot, apart from the one each Runtime keeps, read and
 * replaced by atomic shared_ptr operations; it starts out empty.
 */
#include "common/global/settings.h"

#include <atomic>

namespace common::global {

namespace {
std::shared_ptr<const Settings>& slot() {
  static std::shared_ptr<const Settings> current = std::make_shared<const Settings>();
  return current;
}
}  // namespace

std::shared_ptr<const Settings> CurrentSettings() { return std::atomic_load(&slot()); }

void SwapSettings(std::shared_ptr<const Settings> next) { std::atomic_store(&slot(), std::move(next)); }

}  // namespace common::global
