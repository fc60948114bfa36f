/*
 * Either brings a console database up to date or writes the skeleton of a new version. For the
 * first, run hands initDB to the settings loader, initDB opens the configured databases, and
 * migrateModel makes the version table for the chosen host before it starts the versions. For the
 * second, genFile fills a template and needs neither settings nor a database. The failures these
 * steps detect themselves go through fail, which logs one line and ends the process with status 1.
 */
#include "cmd/migrate/migrate.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>

#include "cmd/migrate/migration/migration.h"
#include "cmd/migrate/migration/models/models.h"
#include "common/database/database.h"
#include "common/global/runtime.h"
#include "common/global/settings.h"
#include "common/global/settings_loader.h"
#include "platform/file/file.h"
#include "platform/log/log.h"
#include "platform/sql/schema.h"
#include "platform/template/template.h"

namespace cmd::migrate {

namespace {

namespace plog = platform::log;

// The domain matters only when migrating, and quoril only when generating, where it picks the
// package and the folder.
struct Flags {
  std::string config = "config/settings.yml";
  bool generate = false;
  bool quoril = false;
  std::string domain = "*";
};
// The command line's, parsed before the command runs and read while it
// starts: start-up's own.
Flags& flags() {
  static Flags f;
  return f;
}

// Being noreturn, this lets callers use a handle or a result right after their check without
// another branch.
[[noreturn]] void fail(const std::string& line) {
  plog::Std(line);
  plog::ExitProcess(1);
}

void migrateModel(common::global::Runtime& runtime) {
  // An empty domain on the command line means the same as the default, the host key "*".
  const std::string host = flags().domain.empty() ? "*" : flags().domain;
  auto db = runtime.GetDbByKey(host);
  if (!db) fail("migrate: no console database is set up for host " + host);

  const auto settings = runtime.SettingsInForce();
  const auto configured = settings->Databases.find(host);
  // A host that has no settings entry of its own counts as not MySQL, and its table is then made
  // without the engine and charset options, which other databases would not understand.
  const bool mysql = configured != settings->Databases.end() && configured->second.Driver == "mysql";
  // Without its table no version could be recorded, so none may run.
  if (auto made = platform::sql::AutoMigrate<migration::models::Migration>(
          *db, std::string(migration::models::Migration::kTable), mysql ? "ENGINE=InnoDB CHARSET=utf8mb4" : "");
      !made)
    fail("migrate: table " + std::string(migration::models::Migration::kTable) +
         " cannot be created: " + made.error().message);

  // The versions run against this handle and these settings, so both are set before the run
  // starts.
  migration::Migrate().SetDb(db);
  migration::Migrate().SetSettings(settings);
  migration::Migrate().Migrate();
}

void initDB(common::global::Runtime& runtime) {
  const auto settings = runtime.SettingsInForce();
  // Every configured host is opened, though migrateModel then works on just one of them.
  for (const auto& [host, record] : settings->Databases) common::database::setupSimpleDatabase(runtime, host, record);
  std::cout << "数据库迁移开始" << std::endl;
  migrateModel(runtime);
  std::cout << "数据库基础数据初始化成功" << std::endl;
}

namespace tt = platform::text_template;

constexpr const char* kSkeletonTemplate = "template/migrate.template";
constexpr const char* kSourceExtension = ".cpp";

// Writes the skeleton of a new version, named by the time it was made. A
// template that cannot be read or filled writes nothing (half a source file
// would only break the build), and like a file that cannot be written it
// ends the command with status 1.
void genFile() {
  auto skeleton = tt::parse_file(kSkeletonTemplate);
  if (!skeleton) fail("migrate: " + skeleton.error().text);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Milliseconds since 1970 name the file, for example 1700000000000_migrate.cpp. Names of equal
  // length sort by age, and the same number goes into the template as GenerateTime.
  const std::string time = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  // Package and folder follow the same flag and must change together: version goes with version/,
  // version_local with version-local/.
  const char* package = flags().quoril ? "version" : "version_local";
  auto filled = skeleton->execute(tt::Object{{"GenerateTime", time}, {"Package", package}});
  if (filled.error) fail("migrate: " + *filled.error);
  const std::string folder =
      flags().quoril ? "./cmd/migrate/migration/version/" : "./cmd/migrate/migration/version-local/";
  if (!platform::file::Write(folder + time + "_migrate" + kSourceExtension, filled.text))
    fail("migrate: the version skeleton could not be written");
}

void run(common::global::Runtime& runtime) {
  // Generating returns before the settings are loaded, so it works without a settings file.
  if (flags().generate) {
    std::cout << "generate migration file" << std::endl;
    genFile();
    return;
  }
  std::cout << "start init" << std::endl;
  // The database work is passed in as a hook because initDB reads the settings in force, which
  // must be loaded first.
  common::global::LoadSettings(runtime, flags().config, {[&runtime] { initDB(runtime); }}, false);
}

}  // namespace

CLI::App* Register(CLI::App& root, common::global::Runtime& runtime) {
  auto* c = root.add_subcommand("migrate", "Initialize the database");
  c->footer("Example: brandel migrate -c config/settings.yml");
  c->add_option("-c,--config", flags().config, "Start server with provided configuration file");
  c->add_flag("-g,--generate", flags().generate, "generate migration file");
  c->add_flag("-a,--quoril", flags().quoril, "generate brandel migration file");
  c->add_option("-d,--domain", flags().domain, "select tenant host");
  c->callback([&runtime] { run(runtime); });
  return c;
}

}  // namespace cmd::migrate
