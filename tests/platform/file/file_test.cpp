/*
 * Checks writing a whole file through two calls: WriteLogged, which answers true or false, and
 * Write, which answers an error text. Both are judged by their result and by what they print to
 * stderr, which is captured around the calls. Failures come from a path in a folder that does not
 * exist and from /dev/full, a Linux device that opens normally but refuses every write for lack of
 * space.
 */
#include "platform/file/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using platform::file::WriteLogged;

namespace {
const std::string kStamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct LoggedWrite {
  bool ok;
  std::string log;
};

LoggedWrite write_capturing_log(const std::string& path, std::string_view text) {
  testing::internal::CaptureStderr();
  // The write must finish before the captured text is fetched, because fetching it also ends the
  // capture.
  const bool ok = WriteLogged(path, text);
  return {ok, testing::internal::GetCapturedStderr()};
}
}  // namespace

TEST(WriteLogged, ReplacesTheWholeContent) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("file-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "out.cpp").string();
  // The unnamed stream closes at the end of this statement, so the old text is on disk before the
  // write under test. Being longer than the new text, it would leave a tail if the file were not
  // truncated.
  std::ofstream(path) << "a much longer text than the next one";
  auto w = write_capturing_log(path, "short");
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.log, "");
  EXPECT_EQ(read(path), "short");
  fs::remove_all(dir);
}

TEST(WriteLogged, FailuresAreLoggedAndReported) {
  struct Case {
    std::string path;
    std::string log;  // pattern of the whole log
  };
  const Case cases[] = {
      // No file to write to: the opening failure, then that of the write.
      {"/nonexistent-folder/x.cpp", kStamp + "open /nonexistent-folder/x.cpp: No such file or directory\n" + kStamp +
                                        "write /nonexistent-folder/x.cpp: Bad file descriptor\n"},
      // Opened but not written: the write failure alone.
      {"/dev/full", kStamp + "write /dev/full: No space left on device\n"},
  };
  for (const auto& c : cases) {
    auto w = write_capturing_log(c.path, "text");
    EXPECT_FALSE(w.ok) << c.path;
    // regex_match must cover the whole log, so an extra line fails the case just as a missing one
    // does.
    EXPECT_TRUE(std::regex_match(w.log, std::regex(c.log))) << w.log;
  }
}

TEST(Write, AFileThatCannotBeOpenedIsLoggedOnceAndAnswered) {
  testing::internal::CaptureStderr();
  auto missing = platform::file::Write("/nonexistent-folder/x.cpp", "text");
  auto full = platform::file::Write("/dev/full", "text");
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "/nonexistent-folder/x.cpp: No such file or directory");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().text, "/dev/full: No space left on device");
  // One capture spans both calls, so the order of the lines counts too. Unlike WriteLogged, Write
  // logs a single line for the path that cannot be opened.
  EXPECT_TRUE(std::regex_match(log, std::regex(kStamp + "open /nonexistent-folder/x.cpp: No such file or directory\n" +
                                               kStamp + "write /dev/full: No space left on device\n")))
      << log;
}
