// The executable's commands, run as an operator runs them.
#include <gtest/gtest.h>

#include "game_conf.h"
#include "process.h"

using testsupport::BrandelPath;
namespace ts = testsupport;
using testsupport::TempDir;

namespace {
// The tests run the built executable in a temporary folder and compare its status, standard output
// and standard error with fixed texts. Process start prints lines of its own ahead of the
// command's: the failures of a missing game configuration, and the registry's line with its
// changing date and time. StartLines() gives the output up to that line with the time replaced,
// WithoutNoRegistryLine() serves to check the rest, and settings_with() builds the settings file
// for the commands that read one.
constexpr const char* kWelcome = "欢迎使用 \x1b[0;0;32mbrandel 2.1.0\x1b[0m 可以使用 \x1b[0;0;31m-h\x1b[0m 查看命令\n";
// Without config/game.json: its failure, then the game side's start on an
// empty configuration.
constexpr const char* kGameConfFailure =
    "open config/game.json: No such file or directory\nunexpected end of JSON input\n"
    "initDB err：Invalid URI Schema, expecting 'mongodb://' or 'mongodb+srv://'\nGlobalDB  fail\n"
    "initDB err：Invalid URI Schema, expecting 'mongodb://' or 'mongodb+srv://'\nnatsService :Invalid Argument\n";

// Without a game database the registry cannot load: one line, on the
// simple logger, after the game configuration's.
constexpr const char* kNoRegistry =
    "<date time> [ERROR] GetGameServerInfoManager GetConn Module err:Module db pool not inited\n";

// The lines up to and including the registry's, its date and time written
// as "<date time>".
std::string StartLines(const std::string& out) {
  const size_t end = out.find(ts::kNoRegistryLine);
  // Without the registry's line the whole output comes back, so a failed comparison shows
  // everything that was printed.
  if (end == std::string::npos) return out;
  // Searches backwards for the line break before the registry's text, to cut off the date and time
  // between them. In "A\nTIME text" with the text found at 6, the break is at 1, the line starts
  // at 2 and the result is "A\n<date time>" plus the text. With no break before it, the line
  // starts at 0.
  const size_t start = out.rfind('\n', end);
  const size_t line = start == std::string::npos ? 0 : start + 1;
  return out.substr(0, line) + "<date time>" + std::string(ts::kNoRegistryLine);
}

// The level and the source stand in single YAML quotes: an empty level stays an empty string, and
// the colons and "@" of a source are plain text. Neither argument may hold a single quote itself.
std::string settings_with(const std::string& logger_level, const std::string& source) {
  return "settings:\n"
         "  application: {mode: dev, host: 127.0.0.1, port: 18000, jwtsecret: app-secret-value}\n"
         "  logger: {path: temp/logs, level: '" +
         logger_level +
         "'}\n"
         "  jwt: {secret: jwt-secret-value, timeout: 3600}\n"
         "  database: {driver: mysql, source: '" +
         source + "'}\n";
}
}  // namespace

TEST(Cli, NoArgumentFailsWithStatus255) {
  TempDir wd;
  auto r = ts::Run({BrandelPath()}, wd.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(StartLines(r.out), std::string(kGameConfFailure) + kNoRegistry);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out),
            std::string(kGameConfFailure) + kWelcome + "也可以参考 README.md 的相关内容\n");
  // The error text's gaps are four no-break spaces: 29 bytes in all.
  const std::string error = "requires\u00a0at\u00a0least\u00a0one\u00a0arg";
  // The arithmetic is 21 letters plus four characters of two UTF-8 bytes each; ordinary blanks
  // would give 25.
  ASSERT_EQ(error.size(), 29u);
  EXPECT_EQ(r.err, "Error: \x1b[0;0;31m" + error + "\x1b[0m\n");
}

TEST(Cli, UnknownCommandPrintsWelcomeAndSucceeds) {
  TempDir wd;
  auto r = ts::Run({BrandelPath(), "foo"}, wd.path());
  // Unlike a call with no argument at all, an unknown word is no failure.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(kWelcome), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(Cli, VersionAfterTheGameConfigurationFailureLines) {
  TempDir wd;
  // The second form shows that a surplus argument is ignored.
  for (auto args : {std::vector<std::string>{BrandelPath(), "version"},
                    std::vector<std::string>{BrandelPath(), "version", "extra"}}) {
    auto r = ts::Run(args, wd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(StartLines(r.out), std::string(kGameConfFailure) + kNoRegistry);
    EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), std::string(kGameConfFailure) + "2.1.0\n");
  }
  // With a game configuration its failure lines go away, but the registry's line stays.
  wd.Write("config/game.json", ts::QuietGameConf());
  auto r = ts::Run({BrandelPath(), "version"}, wd.path());
  EXPECT_EQ(StartLines(r.out), kNoRegistry);
  EXPECT_EQ(ts::WithoutNoRegistryLine(r.out), "2.1.0\n");
}

TEST(Cli, HelpIsAvailable) {
  TempDir wd;
  auto r = ts::Run({BrandelPath(), "-h"}, wd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("server"), std::string::npos);
}

TEST(Cli, MissingSettingsFileEndsTheCommand) {
  TempDir wd;
  // Both commands load the settings before doing their work, so they fail in the same way, with
  // status 1.
  for (const char* command : {"config", "server"}) {
    auto r = ts::Run({BrandelPath(), command, "-c", "config/none.yml"}, wd.path());
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("New config object fail: "), std::string::npos) << r.err;
  }
}

TEST(Cli, UnknownLoggerLevelEndsTheCommand) {
  TempDir wd;
  // Level names are matched by case: "info" is accepted in the tests below, "WARN" is not. An
  // empty level is refused as well.
  for (const char* level : {"WARN", "", "verbose"}) {
    wd.Write("config/settings.yml", settings_with(level, "u:p@tcp(127.0.0.1:1)/d"));
    auto r = ts::Run({BrandelPath(), "config"}, wd.path());
    EXPECT_EQ(r.status, 1) << level;
    EXPECT_NE(r.err.find(std::string("get logger level error, Unknown Level String: '") + level +
                         "', defaulting to InfoLevel"),
              std::string::npos)
        << r.err;
  }
}

TEST(Cli, ConfigPrintsFiveBlocksWithSecretsMasked) {
  TempDir wd;
  // The source is a placeholder filled from the environment given to the run, so the masking must
  // work on the expanded value.
  wd.Write("config/settings.yml", settings_with("info", "${BRANDEL_T_SOURCE}"));
  const std::string source = "user:pass-in-env@tcp(127.0.0.1:3306)/db";
  auto r = ts::Run({BrandelPath(), "config"}, wd.path(), {{"BRANDEL_T_SOURCE", source}});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* label : {"application: {", "jwt: {", "database: {", "gen: {", "logger: {"})
    EXPECT_NE(r.out.find(label), std::string::npos) << label;
  // The single `database` entry is shown under the host "*".
  EXPECT_NE(r.out.find("\n   \"*\": {\n      \"Driver\": \"mysql\",\n      \"Source\": \"******\""), std::string::npos)
      << r.out;
  // "user:" is in the list because the whole source is masked, not just its password part.
  for (const char* secret : {"pass-in-env", "user:", "app-secret-value", "jwt-secret-value"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
  }
  // Blocks come in their order, keys in record order.
  EXPECT_LT(r.out.find("application:"), r.out.find("jwt:"));
  // A label that is missing would be found at npos, the largest value, and pass as "later"; the
  // loop over the labels above rules that out.
  EXPECT_LT(r.out.find("database:"), r.out.find("gen:"));
  EXPECT_NE(r.out.find("\"ReadTimeout\": 0,\n   \"WriterTimeout\": 0,\n   \"Host\": \"127.0.0.1\""), std::string::npos);
  EXPECT_NE(r.err.find("!!! config init"), std::string::npos);
}

TEST(Cli, EmptySecretIsShownEmpty) {
  TempDir wd;
  // The secret is left out altogether. It must print as "" and not as asterisks, so that an
  // operator can tell an unset secret from a masked one.
  wd.Write("config/settings.yml", "settings:\n  logger: {level: info}\n  jwt: {timeout: 5}\n");
  auto r = ts::Run({BrandelPath(), "config"}, wd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("jwt: {\n   \"Secret\": \"\",\n   \"Timeout\": 5\n}\n"), std::string::npos) << r.out;
}

TEST(Cli, YamlErrorNamesPlaceNotText) {
  TempDir wd;
  // The quote after `source:` is never closed, so the parser fails on text that holds the
  // password.
  wd.Write("config/settings.yml", "settings:\n  database: {source: \"pw-SECRET-1\n  x: [\n");
  auto r = ts::Run({BrandelPath(), "config"}, wd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("New config object fail: yaml: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
}

TEST(Cli, UndeclaredFlagsAreParserFailures) {
  TempDir wd;
  wd.Write("config/settings.yml", settings_with("info", "u:p@tcp(127.0.0.1:1)/d"));
  // One undeclared flag for each place: on a subcommand with flags, on the program itself, where
  // -c is unknown, and on a subcommand that does not take -z.
  for (auto args :
       {std::vector<std::string>{BrandelPath(), "config", "--bogus"},
        std::vector<std::string>{BrandelPath(), "-c", "x"}, std::vector<std::string>{BrandelPath(), "version", "-z"}}) {
    auto r = ts::Run(args, wd.path());
    // Parser failures end with 255, whereas a settings failure inside a command ends with 1.
    EXPECT_EQ(r.status, 255) << args[1];
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("application:"), std::string::npos) << "the command ran: " << r.out;
    // The welcome text holds the version number too, so this also rules out a fall back to the
    // welcome.
    EXPECT_EQ(r.out.find("2.1.0"), std::string::npos) << "the command ran: " << r.out;
  }
}

TEST(Cli, HelpCommandShowsACommandsUseLine) {
  TempDir wd;
  auto root = ts::Run({BrandelPath(), "help"}, wd.path());
  EXPECT_EQ(root.status, 0);
  for (const char* command : {"server", "migrate", "version", "config", "app"})
    EXPECT_NE(root.out.find(command), std::string::npos) << command;
  auto version = ts::Run({BrandelPath(), "help", "version"}, wd.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("Usage: brandel version [OPTIONS]"), std::string::npos) << version.out;
  EXPECT_NE(version.out.find("Get version info"), std::string::npos) << version.out;
  // The line break in the search picks out the bare line that the version command prints.
  EXPECT_EQ(version.out.find("2.1.0\n"), std::string::npos) << "help must not run the command";
  auto server = ts::Run({BrandelPath(), "help", "server"}, wd.path());
  EXPECT_NE(server.out.find("--config"), std::string::npos) << server.out;
}
