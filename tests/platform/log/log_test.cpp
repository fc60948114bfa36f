// The levelled logger's outputs: each an object of its own, set up again in
// place, followed by every handle made from it.
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "process.h"

namespace {

namespace plog = platform::log;

// A file that is missing or empty gives an empty string, so the searches for expected lines fail
// with a plain test failure.
std::string read_file(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Two outputs write to separate directories, and each line must land only in the file of the
// output its handle came from.
TEST(LogOutput, HandlesFollowTheirOwnOutputAndItsLaterSetUp) {
  testsupport::TempDir one, two;
  auto first = std::make_shared<plog::Output>();
  auto second = std::make_shared<plog::Output>();
  ASSERT_TRUE(first->Setup({"", one.path(), "info", "file", 1024}));
  ASSERT_TRUE(second->Setup({"", two.path(), "info", "file", 1024}));
  // Made before the set-up below: a reload reaches handles already given out.
  const plog::Logger request = first->Log().With("x-request-id", "r-1");

  request.Info("to the first");
  // Plain() drops the handle's fields: the line is expected to end right after its text, without
  // x-request-id.
  request.Plain().Info("plain line");
  second->Log().Warn("to the second");
  plog::Logger().Error("to the default output");
  // The same path is set up again with a higher level. The earlier lines are still expected
  // afterwards, so the file must be continued, not emptied.
  ASSERT_TRUE(first->Setup({"", one.path(), "warn", "file", 1024}));
  // request was made while the level was info; it sees warn because it asks its output for the
  // level rather than keeping a copy.
  EXPECT_FALSE(request.Enabled(plog::Level::kInfo));
  EXPECT_EQ(request.CurrentLevel(), plog::Level::kWarn);
  request.Info("dropped at warn");
  request.Error("kept at warn");
  ASSERT_TRUE(first->Setup({"", "", "info", "", 0}));  // closes the file
  ASSERT_TRUE(second->Setup({"", "", "info", "", 0}));

  const std::string a = read_file(one.path() + "/brandel.log"), b = read_file(two.path() + "/brandel.log");
  EXPECT_NE(a.find("to the first\tx-request-id=r-1\n"), std::string::npos) << a;
  EXPECT_NE(a.find("[info] plain line\n"), std::string::npos) << a;
  EXPECT_NE(a.find("kept at warn\tx-request-id=r-1\n"), std::string::npos) << a;
  EXPECT_EQ(a.find("dropped at warn"), std::string::npos) << a;
  EXPECT_EQ(a.find("to the second"), std::string::npos) << a;
  EXPECT_EQ(a.find("to the default output"), std::string::npos) << a;
  EXPECT_NE(b.find("to the second\n"), std::string::npos) << b;
  EXPECT_EQ(b.find("to the first"), std::string::npos) << b;
}

TEST(LogOutput, AFailedSetUpChangesNothing) {
  testsupport::TempDir dir;
  auto out = std::make_shared<plog::Output>();
  ASSERT_TRUE(out->Setup({"", dir.path(), "debug", "file", 1024}));
  // Only the level is invalid, so the refusal must come before the working output is altered.
  const auto refused = out->Setup({"", dir.path(), "loud", "file", 1024});
  ASSERT_FALSE(refused);
  // The text speaks of defaulting to InfoLevel, but the level stays at debug, as the next check
  // shows.
  EXPECT_EQ(refused.error().text, "get logger level error, Unknown Level String: 'loud', defaulting to InfoLevel");
  EXPECT_EQ(out->CurrentLevel(), plog::Level::kDebug);
  // A debug line proves both halves at once: it would be dropped at info, and it reaches the file
  // only if that is still open.
  out->Log().Debug("still here");
  ASSERT_TRUE(out->Setup({"", "", "info", "", 0}));
  EXPECT_NE(read_file(dir.path() + "/brandel.log").find("still here"), std::string::npos);
}

}  // namespace
