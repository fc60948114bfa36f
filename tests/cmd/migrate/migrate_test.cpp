// `brandel migrate` run as an operator runs it: the built executable in a
// working folder of its own, on a database of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "game_conf.h"
#include "platform/bcrypt/bcrypt.h"
#include "process.h"
#include "scratch_db.h"

namespace {

namespace sql = platform::sql;
namespace fs = std::filesystem;
using sql::Dialect;
using testsupport::ScratchDatabase;
using testsupport::TempDir;

// The tests run `brandel migrate` in a temporary working folder and then read the scratch
// databases through a connection of their own. The Migrate fixture repeats each of its tests for
// both SQL dialects: it copies the shipped SQL files, writes settings that point at the scratch
// database, and offers migrate() to start the command and small query helpers to see what it left.
// MigrateHosts sets up two databases under host names to test which one is picked.
// GenerateSkeleton uses no database, because `migrate -g` just writes a source file from a
// template.
constexpr const char* kPassword = "Seed-pw 7$Xq;--'";

// In ascending order, as the queries return them with ORDER BY version. The keys are equally long,
// so text order and number order agree.
const std::vector<std::string> kNineKeys = {"1599190683659", "1653638869132", "1696906842491",
                                            "1696907406798", "1697622631487", "1697622749324",
                                            "1697622872966", "1697697556363", "1697697688605"};

// The console tables and their columns in order, as the record descriptions
// of the console areas name them; a text column with its longest length.
const std::map<std::string, std::vector<std::string>>& console_tables() {
  // The entries have the form that column_list() produces, "name:length" for a varchar column and
  // the bare name for other types, and stand in table order. An added, moved, renamed or resized
  // column therefore has to be changed here as well.
  static const std::map<std::string, std::vector<std::string>> t = {
      {"operate_logs",
       {"uid", "OperateRole:128", "OperateIP:128", "ReqUrl:1024", "OperateTime", "StatusCode", "Content"}},
      {"sys_casbin_rule",
       {"id", "ptype:100", "v0:100", "v1:100", "v2:100", "v3:100", "v4:100", "v5:100", "v6:25", "v7:25"}},
      {"sys_post",
       {"post_id", "post_name:128", "post_code:128", "sort", "status", "remark:255", "create_by", "update_by",
        "created_at", "updated_at", "deleted_at"}},
      {"sys_menu",
       {"menu_id",   "menu_name:128",  "title:128", "icon:128",  "path:128",       "paths:128",     "menu_type:1",
        "action:16", "permission:255", "parent_id", "no_cache",  "breadcrumb:255", "component:255", "sort",
        "visible:1", "is_frame:1",     "create_by", "update_by", "created_at",     "updated_at",    "deleted_at"}},
      {"sys_menu_api_rule", {"sys_menu_menu_id", "sys_api_id"}},
      {"sys_api",
       {"id", "handle:128", "title:128", "path:128", "action:16", "type:16", "created_at", "updated_at", "deleted_at",
        "create_by", "update_by"}},
      {"sys_login_log",
       {"id", "username:128", "status:4", "ipaddr:255", "login_location:255", "browser:255", "os:255", "platform:255",
        "login_time", "remark:255", "msg:255", "created_at", "updated_at", "create_by", "update_by"}},
      {"sys_opera_log",
       {"id",
        "title:255",
        "business_type:128",
        "business_types:128",
        "method:128",
        "request_method:128",
        "operator_type:128",
        "oper_name:128",
        "dept_name:128",
        "oper_url:255",
        "oper_ip:128",
        "oper_location:128",
        "oper_param",
        "status:4",
        "oper_time",
        "json_result:255",
        "remark:255",
        "latency_time:128",
        "user_agent:255",
        "created_at",
        "updated_at",
        "create_by",
        "update_by"}},
      {"sys_role",
       {"role_id", "role_name:128", "status:4", "role_key:128", "role_sort", "flag:128", "remark:255", "admin",
        "data_scope:128", "create_by", "update_by", "created_at", "updated_at", "deleted_at"}},
      {"sys_role_menu", {"role_id", "menu_id"}},
      {"sys_role_dept", {"role_id", "dept_id"}},
      {"sys_dept",
       {"dept_id", "parent_id", "dept_path:255", "dept_name:128", "sort", "leader:128", "phone:11", "email:64",
        "status", "create_by", "update_by", "created_at", "updated_at", "deleted_at"}},
      {"sys_config",
       {"id", "config_name:128", "config_key:128", "config_value:255", "config_type:64", "is_frontend:64", "remark:128",
        "create_by", "update_by", "created_at", "updated_at", "deleted_at"}},
      {"sys_user",
       {"user_id", "username:64", "password:128", "nick_name:128", "phone:11", "role_id", "salt:255", "avatar:255",
        "sex:255", "email:128", "dept_id", "post_id", "remark:255", "status:4", "create_by", "update_by", "created_at",
        "updated_at", "deleted_at"}},
      {"sys_dict_type",
       {"dict_id", "dict_name:128", "dict_type:128", "status", "remark:255", "create_by", "update_by", "created_at",
        "updated_at", "deleted_at"}},
      {"sys_dict_data",
       {"dict_code", "dict_sort", "dict_label:128", "dict_value:255", "dict_type:64", "css_class:128", "list_class:128",
        "is_default:8", "status", "default:8", "remark:255", "create_by", "update_by", "created_at", "updated_at",
        "deleted_at"}},
      {"sys_job",
       {"job_id", "job_name:255", "job_group:255", "job_type", "cron_expression:255", "invoke_target:255", "args:255",
        "misfire_policy", "concurrent", "status", "entry_id", "create_by", "update_by", "created_at", "updated_at",
        "deleted_at"}},
      {"sys_tables",
       {"table_id",
        "table_name:255",
        "table_comment:255",
        "class_name:255",
        "tpl_category:255",
        "package_name:255",
        "module_name:255",
        "module_front_name:255",
        "business_name:255",
        "function_name:255",
        "function_author:255",
        "pk_column:255",
        "pk_go_field:255",
        "pk_json_field:255",
        "options:255",
        "tree_code:255",
        "tree_parent_code:255",
        "tree_name:255",
        "tree",
        "crud",
        "remark:255",
        "is_data_scope",
        "is_actions",
        "is_auth",
        "is_logical_delete:1",
        "logical_delete",
        "logical_delete_column:128",
        "created_at",
        "updated_at",
        "deleted_at",
        "create_by",
        "update_by"}},
      {"sys_columns",
       {"column_id",
        "table_id",
        "column_name:128",
        "column_comment:128",
        "column_type:128",
        "go_type:128",
        "go_field:128",
        "json_field:128",
        "is_pk:4",
        "is_increment:4",
        "is_required:4",
        "is_insert:4",
        "is_edit:4",
        "is_list:4",
        "is_query:4",
        "query_type:128",
        "html_type:128",
        "dict_type:128",
        "sort",
        "list:1",
        "pk",
        "required",
        "super_column",
        "usable_column",
        "increment",
        "insert",
        "edit",
        "query",
        "remark:255",
        "fk_table_name",
        "fk_table_name_class",
        "fk_table_name_package",
        "fk_label_id",
        "fk_label_name:255",
        "create_by",
        "update_By",
        "created_at",
        "updated_at",
        "deleted_at"}},
      {"sys_ban_user",
       {"id", "user_id:128", "remark:128", "create_by", "update_by", "created_at", "updated_at", "deleted_at"}},
      {"sys_migration", {"version:191", "apply_time"}},
  };
  return t;
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty text.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parameter is the SQL dialect. It decides the server, the settings written and, in a few
// tests, the expected result, since the two servers differ in how they treat DDL in a transaction.
class Migrate : public ::testing::TestWithParam<Dialect> {
 protected:
  Migrate() : scratch(GetParam(), "migrate") {}

  // The password variable is removed from the test process first, so that a value from the
  // surrounding shell cannot take the place of the one migrate() passes.
  // WithoutThePasswordNoVersionRuns depends on that.
  void SetUp() override {
    ::unsetenv("BRANDEL_ADMIN_PASSWORD");
    // The shipped SQL files are copied into the working folder, where a test can overwrite one
    // without touching the originals.
    for (const auto& e : fs::directory_iterator(BRANDEL_CONFIG_DIR))
      if (e.path().extension() == ".sql") wd.Write("config/" + e.path().filename().string(), read_file(e.path()));
    wd.Write("config/game.json", testsupport::QuietGameConf());
    settings("");
  }

  // The settings file, with `databases` (YAML) in place of `database` when given.
  void settings(const std::string& databases) {
    // TwoRunsOnAnEmptyDatabase expects "[sql]" lines in the output of a run with these logger
    // settings; a change of level here can take them away.
    std::string s =
        "settings:\n"
        "  application: {mode: dev, host: 127.0.0.1, port: 18000}\n"
        "  logger: {path: temp/logs, level: trace, stdout: ''}\n"
        "  jwt: {secret: a-key-of-the-test, timeout: 3600}\n";
    // The text in `databases` is appended as it stands below its key, so it must bring its own
    // deeper indentation and its final line break.
    if (databases.empty())
      s += "  database: {driver: " + scratch.driver() + ", source: '" + scratch.source() + "'}\n";
    else
      s += "  databases:\n" + databases;
    wd.Write("config/settings.yml", s);
  }

  // Extra arguments follow the -c option. Without the password the variable is left out of the
  // run's environment, not set to an empty value.
  testsupport::RunResult migrate(std::vector<std::string> extra = {}, bool with_password = true) {
    std::vector<std::string> argv = {testsupport::BrandelPath(), "migrate", "-c", "config/settings.yml"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> env;
    // The password has a blank, a dollar sign, a semicolon, two dashes and a single quote, so
    // pasting it unescaped into a statement would break the SQL.
    if (with_password) env["BRANDEL_ADMIN_PASSWORD"] = kPassword;
    return testsupport::Run(argv, wd.path(), env);
  }

  // Reads the columns from information_schema in table order. A table that does not exist gives an
  // empty list and no failure, which has_table() builds on.
  std::vector<std::string> column_list(const std::string& table) {
    const bool my = GetParam() == Dialect::kMysql;
    std::vector<std::string> out;
    // In MySQL a database is itself the schema, hence DATABASE(); PostgreSQL names the one in use
    // with current_schema(). The filter keeps tables of the same name elsewhere on the server out
    // of the list.
    EXPECT_TRUE(scratch.db().Raw(
        {std::string("SELECT column_name, data_type, character_maximum_length FROM information_schema.columns "
                     "WHERE table_schema = ") +
             (my ? "DATABASE()" : "current_schema()") + " AND table_name = ? ORDER BY ordinal_position",
         {table}},
        [&](const sql::Row& r) {
          const std::string type = r.Text(1);
          // The two servers name the varchar type differently. Other types are listed without a
          // length, because MySQL reports one for its text types too while PostgreSQL has none,
          // and one expected list serves both.
          const bool bounded = type == "varchar" || type == "character varying";
          out.push_back(r.Text(0) + (bounded ? ":" + r.Text(2) : ""));
        }));
    return out;
  }
  // Takes the first column of each row, in the order the query returns them; a statement that
  // fails is reported with its text.
  std::vector<std::string> texts(const std::string& select) {
    std::vector<std::string> out;
    EXPECT_TRUE(scratch.db().Raw({select, {}}, [&](const sql::Row& r) { out.push_back(r.Text(0)); })) << select;
    return out;
  }
  // The -1 stays when the query fails or yields no row. No expected count equals it, so such a
  // case cannot pass for 0.
  int64_t number(const std::string& select) {
    int64_t n = -1;
    EXPECT_TRUE(scratch.db().Raw({select, {}}, [&](const sql::Row& r) { n = r.Int(0); })) << select;
    return n;
  }
  // A table counts as present when it has a column. Views are listed in information_schema.columns
  // as well, so they count too.
  bool has_table(const std::string& table) { return !column_list(table).empty(); }

  ScratchDatabase scratch;
  TempDir wd;
};

// Standard-log lines: the local date and time, a blank, the text.
std::vector<std::string> log_lines(const std::string& err) {
  static const std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) out.push_back(m[1]);
  }
  return out;
}

TEST_P(Migrate, TwoRunsOnAnEmptyDatabase) {
  auto first = migrate();
  ASSERT_EQ(first.status, 0) << first.err;
  const auto start = first.out.find("start init\n");
  const auto begun = first.out.find("数据库迁移开始\n");
  const auto done = first.out.find("数据库基础数据初始化成功\n");
  // find() returns npos, the largest value, for a missing text. With the strict order and the last
  // position checked against npos, all three lines are proved present and in sequence.
  EXPECT_TRUE(start < begun && begun < done && done != std::string::npos) << first.out;

  // The binding is a copy of the map's entry, so the replacement below changes this pass alone and
  // not the shared table.
  for (auto [table, columns] : console_tables()) {
    // The MySQL seed spells this changer column "update_By", which MySQL
    // matches to update_by; PostgreSQL keeps the spelling the records use.
    if (table == "sys_columns" && GetParam() != Dialect::kMysql)
      std::replace(columns.begin(), columns.end(), std::string("update_By"), std::string("update_by"));
    EXPECT_EQ(column_list(table), columns) << table;
  }
  // Compares the whole list, so a missing version and an unexpected tenth both fail.
  EXPECT_EQ(texts("SELECT version FROM sys_migration ORDER BY version"), kNineKeys);

  // The seed rows a console needs to be usable.
  EXPECT_EQ(texts("SELECT role_key FROM sys_role WHERE role_id = 1 AND data_scope = '1' AND deleted_at IS NULL"),
            (std::vector<std::string>{"admin"}));
  EXPECT_EQ(texts("SELECT dept_path FROM sys_dept WHERE dept_id = 1 AND parent_id = 0"),
            (std::vector<std::string>{"/0/1/"}));
  EXPECT_EQ(texts("SELECT username FROM sys_user WHERE status = '2' AND role_id = 1 AND dept_id = 1 AND deleted_at "
                  "IS NULL"),
            (std::vector<std::string>{"admin"}));
  EXPECT_GT(number("SELECT COUNT(*) FROM sys_dict_type WHERE dict_type = 'sys_normal_disable'"), 0);
  // Every menu's parent is a menu of the seed, and the paths follow the parents.
  EXPECT_EQ(number("SELECT COUNT(*) FROM sys_menu m WHERE m.parent_id <> 0 AND NOT EXISTS "
                   "(SELECT 1 FROM sys_menu p WHERE p.menu_id = m.parent_id)"),
            0);
  // A menu's path is its parent's path, a slash and its own key: menu 3 below a parent with "/0/2"
  // has "/0/2/3". The two forms of the query are needed because || means a logical OR in MySQL's
  // default mode, where CONCAT joins texts.
  EXPECT_EQ(number("SELECT COUNT(*) FROM sys_menu m JOIN sys_menu p ON p.menu_id = m.parent_id WHERE m.paths <> " +
                   std::string(GetParam() == Dialect::kMysql ? "CONCAT(p.paths, '/', m.menu_id)"
                                                             : "p.paths || '/' || m.menu_id")),
            0);

  // The password reaches the table only as its hash, and no output holds it.
  const auto hashes = texts("SELECT password FROM sys_user WHERE username = 'admin'");
  // Stops the test unless there is exactly one row, since the next lines read hashes[0].
  ASSERT_EQ(hashes.size(), 1u);
  // Both are version marks at the start of a bcrypt hash.
  EXPECT_TRUE(hashes[0].starts_with("$2a$") || hashes[0].starts_with("$2b$")) << hashes[0];
  // Verifying against the original text shows that the password was hashed unaltered, with its
  // quote and blank.
  EXPECT_TRUE(platform::bcrypt::Verify(kPassword, hashes[0]));
  EXPECT_EQ(first.out.find(kPassword), std::string::npos);
  EXPECT_EQ(first.err.find(kPassword), std::string::npos);
  // With statements in the output, the two searches above mean something: the password was looked
  // for in a log that does show SQL.
  EXPECT_NE(first.out.find("[sql]"), std::string::npos) << "the statement log is on";
  // The same search over each file the run left in the working folder, its logs included.
  for (const auto& e : fs::recursive_directory_iterator(wd.path())) {
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(read_file(e.path()).find(kPassword), std::string::npos) << e.path();
  }

  // On new rows the database's keys go on after the seed's.
  if (GetParam() == Dialect::kPostgres) {
    // Inserting rows with explicit keys does not move a PostgreSQL sequence, so the migration has
    // to advance it past the seed. Otherwise the first menu added later would get a key that is
    // already taken. MySQL moves its counter by itself.
    EXPECT_GT(number("SELECT nextval(pg_get_serial_sequence('sys_menu', 'menu_id'))"),
              number("SELECT MAX(menu_id) FROM sys_menu"));
  }

  // Counted before the second run, to show below that the seed is not inserted twice.
  const int64_t menus = number("SELECT COUNT(*) FROM sys_menu");
  auto second = migrate();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("数据库基础数据初始化成功\n"), std::string::npos);
  const auto lines = log_lines(second.err);
  // A version that is already recorded is not run but leaves a log line with the text "1", so nine
  // versions give nine such lines.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "1"), 9) << second.err;
  EXPECT_EQ(lines.size(), 10u) << second.err;  // and "!!! config init"
  EXPECT_EQ(number("SELECT COUNT(*) FROM sys_menu"), menus);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sys_user"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sys_migration"), 9);
}

TEST_P(Migrate, ADatabaseWithOnlyTheFirstVersionGetsTheOtherEight) {
  ASSERT_EQ(migrate().status, 0);
  // Eight of the nine records go, while the tables and rows those versions made stay. The later
  // versions must therefore cope with a database that already holds their results.
  ASSERT_TRUE(scratch.db().Exec({"DELETE FROM sys_migration WHERE version <> '1599190683659'", {}}));
  // This stale path and the table dropped next are traces to be repaired: the records alone would
  // not prove that the eight versions did their work again.
  ASSERT_TRUE(scratch.db().Exec({"UPDATE sys_menu SET paths = 'stale' WHERE menu_id = 3", {}}));
  ASSERT_TRUE(scratch.db().Exec({"DROP TABLE sys_ban_user", {}}));

  auto r = migrate();
  ASSERT_EQ(r.status, 0) << r.err;
  // A single "1" for the one version still recorded; the other eight ran.
  EXPECT_EQ(log_lines(r.err), (std::vector<std::string>{"1", "!!! config init"}));
  EXPECT_EQ(texts("SELECT version FROM sys_migration ORDER BY version"), kNineKeys);
  EXPECT_EQ(texts("SELECT paths FROM sys_menu WHERE menu_id = 3"), (std::vector<std::string>{"/0/2/3"}));
  EXPECT_TRUE(has_table("sys_ban_user"));
  // The first version did not run again.
  EXPECT_EQ(r.out.find("读取文件"), std::string::npos);
}

TEST_P(Migrate, ARefusedStatementEndsTheCommand) {
  // Both files replace the shipped ones in the working folder. In db.sql the first statement
  // succeeds and the second names a column that does not exist, so a finished CREATE TABLE is
  // there to be undone when the failure comes.
  wd.Write("config/db-begin-mysql.sql", "SET @x = 1;\n");
  wd.Write("config/db.sql", "CREATE TABLE sys_post (post_id INTEGER);\nINSERT INTO sys_post (nope) VALUES (1);\n");
  auto r = migrate();
  EXPECT_EQ(r.status, 1);
  // The refused statement is logged in full, so an operator can find it in the file.
  EXPECT_NE(r.err.find("error sql: INSERT INTO sys_post (nope) VALUES (1);\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("数据库基础数据初始化成功"), std::string::npos);
  // The failed version is not recorded, so a later run would try it again. The query also needs
  // sys_migration itself to exist: that table outlives the failure.
  EXPECT_EQ(number("SELECT COUNT(*) FROM sys_migration"), 0);
  const auto lines = log_lines(r.err);
  ASSERT_FALSE(lines.empty());
  // The summary comes last, after the report of the statement.
  const std::string& failure = lines.back();
  EXPECT_TRUE(failure.starts_with("migrate: version 1599190683659 failed: ")) << failure;
  // The database's error on that one line, with no escaped line breaks.
  EXPECT_NE(failure.find("nope"), std::string::npos) << failure;
  // The search is for a backslash followed by an n, the sign of an escaped line break.
  EXPECT_EQ(failure.find("\\n"), std::string::npos) << failure;
  if (GetParam() == Dialect::kPostgres) {
    EXPECT_NE(failure.find("does not exist; LINE 1: INSERT INTO sys_post (nope) VALUES (1);"), std::string::npos)
        << failure;
    // One transaction: nothing of the version is left.
    EXPECT_FALSE(has_table("sys_post"));
    // PostgreSQL rolls back DDL together with the rest of a transaction, so this table is gone as
    // well. MySQL commits implicitly at each CREATE TABLE, which is why the other branch expects
    // both tables to remain.
    EXPECT_FALSE(has_table("sys_ban_user"));
  } else {
    // MySQL committed the DDL: the line says so and names what is left (the
    // policy table is made when the database is set up, before any version).
    EXPECT_NE(failure.find("could not be rolled back; the tables that now exist: sys_casbin_rule, sys_post, "
                           "sys_ban_user"),
              std::string::npos)
        << failure;
  }
}

TEST_P(Migrate, WithoutThePasswordNoVersionRuns) {
  auto r = migrate({}, false);
  EXPECT_EQ(r.status, 1);
  // The error has to name the variable, so that the operator knows what to set.
  EXPECT_NE(r.err.find("BRANDEL_ADMIN_PASSWORD"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("数据库基础数据初始化成功"), std::string::npos);
  // The count is 0 and not a failed query, so the version table is already there when the command
  // gives up for lack of a password.
  EXPECT_EQ(number("SELECT COUNT(*) FROM sys_migration"), 0);
  EXPECT_FALSE(has_table("sys_user"));
  EXPECT_FALSE(has_table("sys_ban_user"));
}

TEST_P(Migrate, APasswordBcryptCannotTakeIsRefusedBeforeAnything) {
  // 73 bytes is one more than bcrypt takes.
  std::map<std::string, std::string> env{{"BRANDEL_ADMIN_PASSWORD", std::string(73, 'p')}};
  // Runs without -c and so relies on the default settings path, config/settings.yml, which SetUp()
  // has filled.
  auto r = testsupport::Run({testsupport::BrandelPath(), "migrate"}, wd.path(), env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("BRANDEL_ADMIN_PASSWORD: bcrypt: the password is longer than 72 bytes"), std::string::npos)
      << r.err;
  // The refusal must not repeat the password it refuses.
  EXPECT_EQ(r.err.find(std::string(73, 'p')), std::string::npos);
  EXPECT_FALSE(has_table("sys_user"));
}

TEST_P(Migrate, WhenTheVersionTableCannotBeMadeNoVersionRuns) {
  // A view of that name is found like a table but takes no column.
  ASSERT_TRUE(scratch.db().Exec({"CREATE VIEW sys_migration AS SELECT 1 AS x", {}}));
  auto r = migrate();
  EXPECT_EQ(r.status, 1);
  const auto lines = log_lines(r.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("migrate: table sys_migration cannot be created: ")) << r.err;
  EXPECT_EQ(r.out.find("数据库基础数据初始化成功"), std::string::npos);
  // Not a single version may run when there is nowhere to record it.
  EXPECT_FALSE(has_table("sys_user"));
}

// The generator puts the server's name in place of an index, so a failure reads as
// Servers/Migrate.<test>/PostgreSQL. The MySQL dialect is listed as MariaDB.
INSTANTIATE_TEST_SUITE_P(Servers, Migrate, ::testing::Values(Dialect::kMysql, Dialect::kPostgres),
                         [](const auto& info) { return info.param == Dialect::kMysql ? "MariaDB" : "PostgreSQL"; });

// Two databases under host names and no entry for "*". They use different dialects, so picking the
// right host also means picking its driver and its SQL files.
class MigrateHosts : public ::testing::Test {
 protected:
  MigrateHosts() : one(Dialect::kMysql, "host_one"), two(Dialect::kPostgres, "host_two") {}
  void SetUp() override {
    // The SQL files are named one by one here, unlike in Migrate, which copies each .sql file; one
    // that the migration newly needs must be added to this list.
    for (const char* name : {"db.sql", "pg.sql", "db-begin-mysql.sql", "db-end-mysql.sql"})
      wd.Write(std::string("config/") + name, read_file(fs::path(BRANDEL_CONFIG_DIR) / name));
    wd.Write("config/game.json", testsupport::QuietGameConf());
    // There is no `database` key and no "*" host on purpose: WithoutAHostForStarTheCommandFails
    // depends on it.
    wd.Write("config/settings.yml",
             "settings:\n"
             "  logger: {path: temp/logs, level: warn, stdout: ''}\n"
             "  databases:\n"
             "    one.example: {driver: mysql, source: '" +
                 one.source() +
                 "'}\n"
                 "    two.example: {driver: postgres, source: '" +
                 two.source() + "'}\n");
  }
  // Passes no -c, so the settings come from the default path.
  testsupport::RunResult migrate(std::vector<std::string> extra) {
    std::vector<std::string> argv = {testsupport::BrandelPath(), "migrate"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return testsupport::Run(argv, wd.path(), {{"BRANDEL_ADMIN_PASSWORD", kPassword}});
  }
  // Tells whether the command reached this database, by the presence of sys_migration. That table
  // is made before the versions run, so its presence alone does not prove that they succeeded;
  // DomainPicksTheHost checks the status for that.
  static bool migrated(ScratchDatabase& s) {
    int64_t n = -1;
    const std::string schema = s.dialect() == Dialect::kMysql ? "DATABASE()" : "current_schema()";
    EXPECT_TRUE(s.db().Raw({"SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = " + schema +
                                " AND table_name = 'sys_migration'",
                            {}},
                           [&](const sql::Row& r) { n = r.Int(0); }));
    return n > 0;
  }
  ScratchDatabase one, two;
  TempDir wd;
};

TEST_F(MigrateHosts, DomainPicksTheHost) {
  auto r = migrate({"-d", "two.example"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(migrated(two));
  // The host that was not asked for stays untouched.
  EXPECT_FALSE(migrated(one));
}

TEST_F(MigrateHosts, WithoutAHostForStarTheCommandFails) {
  // Leaving out -d and giving it an empty value both stand for the host "*".
  for (auto extra : {std::vector<std::string>{}, std::vector<std::string>{"-d", ""}}) {
    auto r = migrate(extra);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("migrate: no console database is set up for host *\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("数据库基础数据初始化成功"), std::string::npos);
  }
  EXPECT_FALSE(migrated(one));
  EXPECT_FALSE(migrated(two));
}

}  // namespace

namespace {

// `migrate -g`: the skeleton of a new version from template/migrate.template.
class GenerateSkeleton : public ::testing::Test {
 protected:
  // FailuresEndWithStatusOneAndWriteNothing calls this again before each case, so it must also
  // work on a used folder: it rewrites the template, and create_directories accepts folders that
  // already exist.
  void SetUp() override {
    wd.Write("config/game.json", testsupport::QuietGameConf());
    wd.Write("template/migrate.template", read_file(fs::path(BRANDEL_TEMPLATE_DIR) / "migrate.template"));
    fs::create_directories(fs::path(wd.path()) / "cmd/migrate/migration/version-local");
    fs::create_directories(fs::path(wd.path()) / "cmd/migrate/migration/version");
  }
  // Neither settings nor a password are supplied: writing a skeleton needs no database.
  testsupport::RunResult generate(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {testsupport::BrandelPath(), "migrate", "-g"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return testsupport::Run(argv, wd.path());
  }
  // The files of a folder of the working directory, by name.
  std::map<std::string, std::string> files(const std::string& folder) {
    // A folder that does not exist makes the iterator throw, so a caller that may have removed it
    // has to check first.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(wd.path()) / folder))
      out[e.path().filename().string()] = read_file(e.path());
    return out;
  }
  TempDir wd;
};

TEST_F(GenerateSkeleton, WritesALocalVersionNamedByItsKey) {
  auto r = generate();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testsupport::WithoutNoRegistryLine(r.out), "generate migration file\n");
  const auto written = files("cmd/migrate/migration/version-local");
  // Required before *written.begin() is read; it also shows that one run writes one file.
  ASSERT_EQ(written.size(), 1u);
  const auto& [name, text] = *written.begin();
  std::smatch m;
  // The file name starts with a key of thirteen digits, the same length as the keys in kNineKeys.
  // m[1] refers into `name`, which lives as long as `written`.
  ASSERT_TRUE(std::regex_match(name, m, std::regex(R"((\d{13})_migrate\.cpp)"))) << name;
  // The key inside the text must be the one in the file name.
  EXPECT_NE(text.find("// Version " + m[1].str() + " of the console database."), std::string::npos) << text;
  EXPECT_NE(text.find("namespace cmd::migrate::migration::version_local {"), std::string::npos) << text;
  EXPECT_NE(text.find("const VersionSource kVersion(__FILE__,"), std::string::npos) << text;
  // Without -a the project's own folder stays empty.
  EXPECT_TRUE(files("cmd/migrate/migration/version").empty());
}

TEST_F(GenerateSkeleton, TheProjectsOwnVersionWithA) {
  // A template of just the two values makes the output easy to take apart.
  wd.Write("template/migrate.template", "{{.Package}} {{.GenerateTime}}");
  auto r = generate({"-a"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto written = files("cmd/migrate/migration/version");
  ASSERT_EQ(written.size(), 1u);
  const auto& [name, text] = *written.begin();
  // The key of the file is the GenerateTime the template was given.
  EXPECT_EQ(name, text.substr(std::string("version ").size()) + "_migrate.cpp");
  EXPECT_TRUE(text.starts_with("version ")) << text;
  EXPECT_TRUE(files("cmd/migrate/migration/version-local").empty());
}

TEST_F(GenerateSkeleton, FailuresEndWithStatusOneAndWriteNothing) {
  // `prepare` spoils one thing in a fresh setup, and `lines` holds one prefix for each expected
  // log line, in order.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> lines;  // how the standard-log lines begin, "<ms>" for the key
  };
  // Begins with "./" because the command reports the path in that form.
  const std::string local = "./cmd/migrate/migration/version-local/";
  const std::vector<Case> cases = {
      {"no template",
       [&] { fs::remove(fs::path(wd.path()) / "template/migrate.template"); },
       {"migrate: open template/migrate.template: No such file or directory"}},
      {"a template that does not parse",
       [&] { wd.Write("template/migrate.template", "{{if .Package}}"); },
       {"migrate: template: migrate.template:1: "}},
      {"a template that cannot be filled",
       [&] { wd.Write("template/migrate.template", "x{{template \"none\"}}"); },
       {"migrate: template: migrate.template:1:1: executing \"migrate.template\""}},
      {"no folder",
       [&] { fs::remove_all(fs::path(wd.path()) / "cmd"); },
       // Nothing is written after the failed open.
       {"open " + local + "<ms>_migrate.cpp: No such file or directory",
        "migrate: the version skeleton could not be written"}},
  };
  for (const auto& c : cases) {
    // Called by hand to bring back what the previous case removed or replaced; the fixture itself
    // runs it once for the whole test.
    SetUp();
    c.prepare();
    auto r = generate();
    EXPECT_EQ(r.status, 1) << c.name;
    // The line is printed before any of these failures can occur.
    EXPECT_EQ(testsupport::WithoutNoRegistryLine(r.out), "generate migration file\n") << c.name;
    // The key differs from run to run, so it is replaced before the comparison with
    // "<ms>_migrate.cpp".
    const std::string log = std::regex_replace(r.err, std::regex(R"(\d{13})"), "<ms>");
    const auto lines = log_lines(log);
    // The sizes must agree before the loop indexes c.lines by the position in `lines`; an extra
    // log line fails here as well.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name << "\n" << r.err;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << c.name << "\n" << r.err;
    // The last case removes the whole cmd tree, and files() would throw on the missing folder.
    const bool folder = fs::exists(fs::path(wd.path()) / "cmd/migrate/migration/version-local");
    EXPECT_TRUE(!folder || files("cmd/migrate/migration/version-local").empty()) << c.name;
  }
}

}  // namespace
