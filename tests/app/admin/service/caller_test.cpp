// How two data scopes compare when both are measured at the caller's place.
#include "app/admin/service/caller.h"

#include <gtest/gtest.h>

namespace {

using app::admin::service::DataView;
using Kind = DataView::Kind;

// The outcome hangs on the caller's department as well as the two kinds, because own rows can be
// set against a list of departments only once it is known where the caller sits.
TEST(DataView, ShowsNoMoreThanTheOuterViewAtTheCallersPlace) {
  // Department 7 is in own_dept and below but not in elsewhere, so own rows fit within {7} and not
  // within {3}.
  constexpr int64_t kOwnDept = 7;
  // A default view shows everything: elsewhere fits in it, while it fits in neither below nor
  // own_rows.
  const DataView all{};
  const DataView own_rows{.kind = Kind::kOwnRows};
  // A department list with no entries shows nothing, so it fits even within own rows, but own rows
  // do not fit within it.
  const DataView none{.kind = Kind::kDepts};
  const DataView own_dept{.kind = Kind::kDepts, .depts = {kOwnDept}};
  const DataView below{.kind = Kind::kDepts, .depts = {kOwnDept, 8, 9}};
  const DataView elsewhere{.kind = Kind::kDepts, .depts = {3}};
  struct Case {
    const char* name;
    DataView inner, outer;
    bool within;
  } cases[] = {
      {"all within all", all, all, true},
      {"all beyond departments", all, below, false},
      {"all beyond own rows", all, own_rows, false},
      {"anything within all", elsewhere, all, true},
      {"own rows within own rows", own_rows, own_rows, true},
      {"own rows within the own department", own_rows, own_dept, true},
      {"own rows beyond other departments", own_rows, elsewhere, false},
      {"own rows beyond no department", own_rows, none, false},
      {"a department beyond own rows", own_dept, own_rows, false},
      {"no department within own rows", none, own_rows, true},
      {"no department within no department", none, none, true},
      {"the own department within those below it", own_dept, below, true},
      {"those below beyond the own department", below, own_dept, false},
      {"another department beyond", elsewhere, below, false},
      {"the same departments", below, below, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.inner.Within(c.outer, kOwnDept), c.within) << c.name;
}

}  // namespace
