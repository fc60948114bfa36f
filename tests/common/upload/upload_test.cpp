// Stored names of uploads: the extension rule and the bytes a name may hold.
#include "common/upload/upload.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace std::string_literals;

TEST(UploadNames, ExtensionOfTheOwnName) {
  struct Case {
    std::string own, extension;
  } cases[] = {
      {"report.final.pdf", ".pdf"},
      {"README", ""},
      {"archive.tar.gz", ".gz"},
      {".profile", ".profile"},
      {"trailing.", "."},
      {"dir.d/noext", ""},       // the dot belongs to a folder
      {"../../etc/passwd", ""},  // no extension, and never a folder
      {"a/b/../x.png", ".png"},
      {"x.p\\ng", ".p\\ng"},  // a backslash is an ordinary byte here
      {"x.ht\nml", ""},       // a control byte drops the extension
      {"x.png\r", ""},
      // A NUL byte ends the name: nothing after it is read.
      {"x.a\x00z"s, ".a"},
      {"a.txt\x00.php"s, ".txt"},
      {"a\x00.php"s, ""},
      {"\x00.php"s, ""},
      {"x.\x7F", ""},
      {"图片.JPG", ".JPG"},
  };
  for (const auto& c : cases) EXPECT_EQ(common::upload::ExtensionOf(c.own), c.extension) << c.own;
}

TEST(UploadNames, TheOwnNameEndsAtItsFirstNul) {
  EXPECT_EQ(common::upload::OwnName("a.txt\x00.php\x00.sh"s), "a.txt");
  EXPECT_EQ(common::upload::OwnName("\0a.php"s), "");
  EXPECT_EQ(common::upload::OwnName("report.pdf"), "report.pdf");
}

TEST(UploadNames, NewStoredNameIsAFreshUuidWithTheExtension) {
  const auto a = common::upload::NewStoredName(".pdf");
  const auto b = common::upload::NewStoredName(".pdf");
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.pdf")))
      << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(common::upload::NewStoredName("").size(), 36u);
}

TEST(UploadNames, SniffedOnAZeroPaddedBuffer) {
  EXPECT_EQ(common::upload::SniffedType(std::string(40, 't')), "application/octet-stream");
  EXPECT_EQ(common::upload::SniffedType(std::string(600, 't')), "text/plain");
  EXPECT_EQ(common::upload::SniffedType("\x89PNG\r\n\x1A\n"), "image/png");
}
