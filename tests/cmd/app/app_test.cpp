// `brandel app`, run as an operator runs it in a working folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "game_conf.h"
#include "process.h"

namespace fs = std::filesystem;
namespace ts = testsupport;

namespace {

// Each test gives `brandel app` a temporary working folder, runs the executable there and judges
// it by status, output and the files left on disk. prepare() lays down the game configuration and,
// when asked, the shipped templates; the fixture's app() then starts the command in that folder.
// The command ends with status 0 in every test here, even where a step fails, so the file tree and
// standard error tell the outcomes apart.
constexpr const char* kLines = "start init\ngenerate migration file\n";

// A file that cannot be opened gives an empty text, not an error.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives 0 when the path is missing, which equals none of the expected modes. The mask 0777 drops
// the file type, so that a folder's mode compares as plain 0755.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// A working folder as an operator keeps it: the game configuration (without
// which process start prints its failures first) and the shipped templates.
void prepare(const ts::TempDir& wd, bool with_templates) {
  wd.Write("config/game.json", ts::QuietGameConf());
  if (!with_templates) return;
  for (const char* name : {"cmd_api.template", "router.template"})
    wd.Write(std::string("template/") + name, read(fs::path(BRANDEL_TEMPLATE_DIR) / name));
}

// The folders the command creates, in its order.
const char* const kFolders[] = {"app/demo",        "app/demo/apis",    "app/demo/models",
                                "app/demo/router", "app/demo/service", "app/demo/service/dto"};

// Each test starts without templates, so their absence is the default state and a test that needs
// the shipped ones calls ship_templates() first.
class AppCommand : public ::testing::Test {
 protected:
  void SetUp() override { prepare(wd_, false); }

  fs::path at(const std::string& relative) const { return fs::path(wd_.path()) / relative; }

  void ship_templates() const { prepare(wd_, true); }

  // Puts the program and its subcommand in front of the arguments: app({"-n", "demo"}) runs
  // `brandel app -n demo`.
  ts::RunResult app(std::vector<std::string> args) const {
    args.insert(args.begin(), {ts::BrandelPath(), "app"});
    return ts::Run(args, wd_.path());
  }

  // Every entry under the working folder but the ones the test put there.
  std::vector<std::string> created() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(wd_.path())) {
      const auto rel = fs::relative(e.path(), wd_.path()).string();
      // rfind with position 0 is a prefix test: it skips "config" and "config/game.json", and
      // would equally skip a new entry named "configs".
      if (rel.rfind("config", 0) == 0 || rel.rfind("template", 0) == 0) continue;
      out.push_back(rel);
    }
    // Directory iteration has no fixed order; sorting gives a stable list.
    std::sort(out.begin(), out.end());
    return out;
  }

  ts::TempDir wd_;
};

// Runs with the given file-creation mask, as a shell with that umask would.
class Umask {
 public:
  // The mask belongs to the whole process and child processes inherit it, so it applies to a
  // command started while this object lives. The destructor puts the old one back for the tests
  // that follow.
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

}  // namespace

TEST_F(AppCommand, WithoutANamePrintsItsLinesAndCreatesNothing) {
  ship_templates();
  // A missing name and an empty one must behave alike.
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"-n", ""}}) {
    auto r = app(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(created().empty());
  }
}

TEST_F(AppCommand, WritesTheModuleSkeletonWithModesBeforeTheMask) {
  struct Case {
    mode_t mask;
    unsigned file_mode;
    unsigned folder_mode;
  };
  // The expected modes are 0666 for files and 0777 for folders with the mask's bits removed: 022
  // leaves 0644 and 0755, 077 leaves 0600 and 0700. Mask 0 shows the requested modes themselves.
  for (const Case c : {Case{022, 0644, 0755}, Case{0, 0666, 0777}, Case{077, 0600, 0700}}) {
    // A new folder for each case, so that no mode is left over from a run under another mask.
    ts::TempDir wd;
    prepare(wd, true);
    fs::create_directories(fs::path(wd.path()) / "cmd/api");

    // Set after the preparation, so the setup above still runs under the outer mask. It ends with
    // this pass of the loop.
    Umask mask(c.mask);
    auto r = ts::Run({ts::BrandelPath(), "app", "-n", "demo"}, wd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
    EXPECT_EQ(r.err, "");
    for (const char* folder : kFolders) {
      EXPECT_TRUE(fs::is_directory(fs::path(wd.path()) / folder)) << folder;
      EXPECT_EQ(mode_of(fs::path(wd.path()) / folder), c.folder_mode) << folder << " umask " << c.mask;
    }
    const auto hook = fs::path(wd.path()) / "cmd/api/demo.cpp";
    const auto router = fs::path(wd.path()) / "app/demo/router/router.cpp";
    EXPECT_EQ(mode_of(hook), c.file_mode);
    EXPECT_EQ(mode_of(router), c.file_mode);
    // The start hook carries the name; the router template takes no value.
    const std::string hook_text = read(hook);
    EXPECT_NE(hook_text.find("namespace cmd::api::demo {"), std::string::npos) << hook_text;
    EXPECT_NE(hook_text.find("AppRouters().push_back(app::demo::router::InitRouter);"), std::string::npos);
    // No placeholder may be left unfilled in the hook.
    EXPECT_EQ(hook_text.find("{{"), std::string::npos);
    EXPECT_EQ(read(router), read(fs::path(BRANDEL_TEMPLATE_DIR) / "router.template"));
  }
}

TEST_F(AppCommand, SecondRunKeepsTheFoldersAndRewritesBothFiles) {
  ship_templates();
  fs::create_directories(at("cmd/api"));
  ASSERT_EQ(app({"-n", "demo"}).status, 0);
  // A file of the operator's own inside the module, to show that the second run does not clear
  // existing folders.
  wd_.Write("app/demo/models/kept.h", "kept");

  // Shorter texts show that a file is emptied before it is written.
  wd_.Write("template/cmd_api.template", "hook {{.appName}}\n");
  wd_.Write("template/router.template", "router\n");
  auto r = app({"--name", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
  EXPECT_EQ(read(at("cmd/api/demo.cpp")), "hook demo\n");
  EXPECT_EQ(read(at("app/demo/router/router.cpp")), "router\n");
  EXPECT_EQ(read(at("app/demo/models/kept.h")), "kept");
}

// cmd/api is not made here, and the command does not make it either: the hook cannot be opened,
// but the router is still written.
TEST_F(AppCommand, WithoutTheApiFolderLogsTwiceAndStillWritesTheRouter) {
  ship_templates();
  auto r = app({"-n", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
  // The opening failure, then the failure of the write that follows, each on
  // a line of the plain logger.
  const std::regex lines(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d open \./cmd/api/demo\.cpp: No such file or directory\n)"
                         R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d write \./cmd/api/demo\.cpp: Bad file descriptor\n)");
  // regex_match must cover the whole of standard error, so a third line or a changed order fails.
  EXPECT_TRUE(std::regex_match(r.err, lines)) << r.err;
  EXPECT_FALSE(fs::exists(at("cmd")));
  EXPECT_EQ(read(at("app/demo/router/router.cpp")), read(fs::path(BRANDEL_TEMPLATE_DIR) / "router.template"));
}

TEST_F(AppCommand, WithoutTheTemplatesOnlyTheFoldersAreMade) {
  fs::create_directories(at("cmd/api"));
  auto r = app({"-n", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
  // Missing templates are passed over in silence.
  EXPECT_EQ(r.err, "");
  for (const char* folder : kFolders) EXPECT_TRUE(fs::is_directory(at(folder))) << folder;
  EXPECT_TRUE(fs::is_empty(at("cmd/api")));
  EXPECT_TRUE(fs::is_empty(at("app/demo/router")));
}

TEST_F(AppCommand, AnUnreadableSecondTemplateLeavesTheFirstFileWritten) {
  fs::create_directories(at("cmd/api"));
  wd_.Write("template/cmd_api.template", "hook {{.appName}}");
  // The unclosed `if` is a parse failure. It comes after the hook was written and does not undo
  // it, and the router file is not even created.
  wd_.Write("template/router.template", "{{if .A}}never closed");
  auto r = app({"-n", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
  EXPECT_EQ(read(at("cmd/api/demo.cpp")), "hook demo");
  EXPECT_FALSE(fs::exists(at("app/demo/router/router.cpp")));

  // A first template that does not parse ends the step before any file.
  fs::remove(at("cmd/api/demo.cpp"));
  wd_.Write("template/cmd_api.template", "{{.appName");
  // This template is valid, so a missing router file shows that the first template's failure
  // stopped the step.
  wd_.Write("template/router.template", "router");
  r = app({"-n", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_empty(at("cmd/api")));
  EXPECT_FALSE(fs::exists(at("app/demo/router/router.cpp")));
}

TEST_F(AppCommand, TemplatesThatFailWhileFilledLeaveTheTextUpToTheFailure) {
  fs::create_directories(at("cmd/api"));
  // Both templates parse and fail only while being filled: "demo" has 4 bytes, so index 99 is out
  // of range, and no template named "missing" is defined.
  wd_.Write("template/cmd_api.template", "hook {{.appName}} {{index .appName 99}} never");
  wd_.Write("template/router.template", "router {{template \"missing\"}} never");
  auto r = app({"-n", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
  EXPECT_EQ(r.err, "");
  // The text before the failing action stays, its trailing blank included.
  EXPECT_EQ(read(at("cmd/api/demo.cpp")), "hook demo ");
  // A failure while filling the hook does not keep the router from being started.
  EXPECT_EQ(read(at("app/demo/router/router.cpp")), "router ");
}

TEST_F(AppCommand, AFolderThatCannotBeMadeEndsTheStep) {
  ship_templates();
  fs::create_directories(at("cmd/api"));
  // With a regular file named app, the folder app/demo cannot be created.
  wd_.Write("app", "a file where the folder belongs");
  auto r = app({"-n", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), kLines);
  EXPECT_TRUE(fs::is_regular_file(at("app")));
  // No hook either: the folders come before the files.
  EXPECT_TRUE(fs::is_empty(at("cmd/api")));
}
