/*
 * Sorts only the given list, stably: equal Sort values keep their incoming order.
 */
#include "app/admin/models/sys_menu.h"

#include <algorithm>

namespace app::admin::models {

void SortBySort(SysMenuSlice& menus) {
  std::stable_sort(menus.begin(), menus.end(), [](const SysMenu& a, const SysMenu& b) { return a.Sort < b.Sort; });
}

}  // namespace app::admin::models
