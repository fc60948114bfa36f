// The process's current object and the scopes that replace it.
#include "util/current.h"

#include <gtest/gtest.h>

namespace {

// Compares addresses, so two equal objects would still count as different. Two nested scopes each
// put a local object in place of the process's own, and as each block closes, the object that was
// current before must return.
struct Settings {
  int value = 0;
};
using CurrentSettings = util::Current<Settings>;

TEST(Current, OneObjectPerProcessUntilAScopeReplacesItForItsLife) {
  Settings& process = CurrentSettings::Get();
  EXPECT_EQ(&process, &CurrentSettings::Get()) << "one object per process";
  Settings outer, inner;
  {
    CurrentSettings::Scope a(outer);
    EXPECT_EQ(&CurrentSettings::Get(), &outer);
    {
      CurrentSettings::Scope b(inner);
      EXPECT_EQ(&CurrentSettings::Get(), &inner);
    }
    EXPECT_EQ(&CurrentSettings::Get(), &outer) << "the one before comes back";
  }
  EXPECT_EQ(&CurrentSettings::Get(), &process);
}

}  // namespace
