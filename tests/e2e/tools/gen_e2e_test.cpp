// The code generator from the outside, on MariaDB as the seeded admin: the
// preview, the source files of a console area (which must compile as they
// are) and its front-end files, the migration version of its menus, and the
// menus themselves, from a table imported into the console's own schema.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The repository's template files, as files of the server's working folder.
std::map<std::string, std::string> shipped_templates() {
  std::map<std::string, std::string> files;
  const fs::path root = fs::path(BRANDEL_SOURCE_DIR) / "template";
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files["template/" + fs::relative(entry.path(), root).string()] = read_file(entry.path());
  return files;
}

// Runs `command` through the shell; its exit status and its output.
std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, "popen failed"};
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The preprocessor flags and language level with which the build compiles
// `source` (a file below src/), from the build's compile_commands.json.
std::string build_flags_of(const std::string& source) {
  const json::value commands = json::parse(read_file(fs::path(BRANDEL_BINARY_DIR) / "compile_commands.json"));
  for (const auto& entry : commands.as_array()) {
    const std::string file(entry.at("file").as_string());
    if (!file.ends_with(source)) continue;
    std::istringstream words(std::string(entry.at("command").as_string()));
    std::string flags, word;
    while (words >> word) {
      if (word.starts_with("-I") || word.starts_with("-D") || word.starts_with("-std=") || word.starts_with("-W"))
        flags += " " + word;
      else if (word == "-isystem" && words >> word)
        flags += " -isystem " + word;
    }
    return flags;
  }
  ADD_FAILURE() << "no compile command for " << source;
  return {};
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Compiles `file` (C++) with the flags of `like`, the working folder ahead of
// src/ so that generated headers are found there first.
void expect_compiles(const fs::path& work, const fs::path& file, const std::string& like) {
  const auto [status, out] = run("g++ -fsyntax-only -Wno-pragma-once-outside-header -I" + quoted(work) +
                                 build_flags_of(like) + " -x c++ " + quoted(file));
  EXPECT_EQ(status, 0) << file << "\n" << out;
}

class CodeGenerator : public e2e::ConsoleFixture<::testing::Test> {
 protected:
  void SetUp() override {
    // The console's private database, which the test names as the generator's schema.
    schema_ = "brandel_area_" + std::to_string(::getpid());
    front_ = fs::temp_directory_path() / ("brandel_gen_front_" + std::to_string(::getpid()));
    fs::remove_all(front_);
    e2e::Console::Options options;
    options.extra_settings = "  gen:\n    dbname: " + schema_ + "\n    frontpath: " + front_.string() + "\n";
    options.files = shipped_templates();
    Start("mysql", std::move(options));
    ASSERT_EQ(db().name(), schema_);
    // The table metadata's fixture, with comments that no literal may end early.
    db().Exec(
        "CREATE TABLE sys_user_info (id INT AUTO_INCREMENT PRIMARY KEY, user_ID VARCHAR(32) NOT NULL "
        "COMMENT 'a \"quoted\" \\\\ name */ with\\na break', n BIGINT, at DATETIME) COMMENT 'users\\' \"info\"'");
    // A table with the console's audit columns, which the record's parts hold.
    db().Exec(
        "CREATE TABLE sys_audited (id INT AUTO_INCREMENT PRIMARY KEY, title VARCHAR(20), create_by BIGINT, "
        "update_by BIGINT, created_at DATETIME, updated_at DATETIME, deleted_at DATETIME)");
    ASSERT_EQ(e2e::Msg(call("POST", "/api/v1/sys/tables/info?tables=sys_user_info,sys_audited")), "添加成功");
    id_ = db().Scalar("SELECT table_id FROM sys_tables WHERE table_name = 'sys_user_info'");
    audited_id_ = db().Scalar("SELECT table_id FROM sys_tables WHERE table_name = 'sys_audited'");
  }
  void TearDown() override { fs::remove_all(front_); }

  fs::path work() const { return console_->server().dir(); }

  std::string schema_, id_, audited_id_;
  fs::path front_;
};

// The area files of table `name`, below app/admin/ of the working folder.
std::vector<std::string> area_files(const std::string& name) {
  return {"models/" + name + ".h", "apis/" + name + ".h", "router/" + name + ".cpp", "service/dto/" + name + ".h",
          "service/" + name + ".h"};
}

TEST_F(CodeGenerator, PreviewShowsTheSevenTextsProjectFilesCompile) {
  auto preview = call("GET", "/api/v1/gen/preview/" + id_);
  ASSERT_EQ(preview.at("code"), 200) << preview;
  EXPECT_FALSE(preview.as_object().contains("msg")) << preview;
  const auto& texts = preview.at("data").as_object();
  std::vector<std::string> keys;
  for (const auto& [key, value] : texts) keys.emplace_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"template/model.go.template", "template/api.go.template",
                                            "template/js.go.template", "template/vue.go.template",
                                            "template/router.go.template", "template/dto.go.template",
                                            "template/service.go.template"}));
  EXPECT_NE(texts.at("template/model.go.template").as_string().find("struct SysUserInfo"), std::string::npos);
  // The preview has no dash form of the name yet.
  EXPECT_NE(texts.at("template/router.go.template").as_string().find("v1.Group(\"/\","), std::string::npos);

  for (int round = 0; round < 2; ++round) {
    if (round == 1) write_file(work() / "app/admin/models/sys_user_info.h", "left over");
    auto made = call("GET", "/api/v1/gen/toproject/" + id_);
    EXPECT_EQ(made.at("msg"), "Code generated successfully！") << made;
    EXPECT_EQ(made.at("data"), "");
  }
  for (const std::string& file : area_files("sys_user_info"))
    EXPECT_TRUE(fs::is_regular_file(work() / "app/admin" / file)) << file;
  EXPECT_EQ(read_file(work() / "app/admin/models/sys_user_info.h").find("left over"), std::string::npos);
  const std::string router = read_file(work() / "app/admin/router/sys_user_info.cpp");
  EXPECT_NE(router.find("\"/sys-user-info\""), std::string::npos) << router;
  EXPECT_NE(router.find("AuthCheckRole()"), std::string::npos) << router;
  // Without a create_by column there is no data scope to load.
  EXPECT_EQ(router.find("PermissionAction()"), std::string::npos) << router;

  EXPECT_EQ(e2e::Msg(call("GET", "/api/v1/gen/toproject/" + audited_id_)), "Code generated successfully！");
  const std::string audited = read_file(work() / "app/admin/models/sys_audited.h");
  EXPECT_NE(audited.find("common::models::ControlBy, common::models::ModelTime"), std::string::npos) << audited;
  EXPECT_NE(read_file(work() / "app/admin/router/sys_audited.cpp").find("PermissionAction()"), std::string::npos);

  // The header files must compile on their own, the router with all of them.
  for (const char* table : {"sys_user_info", "sys_audited"})
    for (const std::string& file : area_files(table))
      expect_compiles(work(), work() / "app/admin" / file, "src/app/admin/router/sys_post.cpp");

  const fs::path js = front_ / "api/admin/sys-user-info.js";
  ASSERT_TRUE(fs::is_regular_file(js));
  const fs::path module = fs::path(work()) / "sys-user-info.mjs";
  fs::copy_file(js, module);
  const auto [status, out] = run("node --check " + quoted(module));
  EXPECT_EQ(status, 0) << out;
  const std::string vue = read_file(front_ / "views/admin/sys-user-info/index.vue");
  EXPECT_NE(vue.find("listSysUserInfo"), std::string::npos);
  // The comments reach the page only inside string literals, every quote escaped.
  EXPECT_NE(vue.find(R"('a \x22quoted\x22 \\ name */ with\na break')"), std::string::npos) << vue;
}

TEST_F(CodeGenerator, RouterTemplateFollowsIsAuthPreviewAlwaysChecksTheRole) {
  db().Exec("UPDATE sys_tables SET is_auth = 2 WHERE table_id = " + id_);
  EXPECT_EQ(e2e::Msg(call("GET", "/api/v1/gen/toproject/" + id_)), "Code generated successfully！");
  const std::string router = read_file(work() / "app/admin/router/sys_user_info.cpp");
  EXPECT_EQ(router.find("AuthCheckRole"), std::string::npos) << router;
  expect_compiles(work(), work() / "app/admin/router/sys_user_info.cpp", "src/app/admin/router/sys_post.cpp");
  auto preview = call("GET", "/api/v1/gen/preview/" + id_);
  EXPECT_NE(preview.at("data").at("template/router.go.template").as_string().find("AuthCheckRole()"),
            std::string::npos);
}

TEST_F(CodeGenerator, TemplateFailuresAnswerTheirKind) {
  struct Case {
    std::string file, preview, project;
  };
  const std::vector<Case> cases = {
      {"template/v4/model.go.template", "model模版读取失败！错误详情：", "model模版读取失败！错误详情："},
      {"template/v4/no_actions/apis.go.template", "api模版读取失败！错误详情：", "api模版读取失败！错误详情："},
      {"template/v4/js.go.template", "js模版读取失败！错误详情：", "js模版解析失败！错误详情："},
      {"template/v4/vue.go.template", "vue模版读取失败！错误详情：", "vue模版解析失败！错误详情："},
      {"template/v4/no_actions/router_check_role.go.template", "路由模版读取失败！错误详情：",
       "路由模版失败！错误详情："},
      {"template/v4/dto.go.template", "dto模版读取失败！错误详情：", "dto模版解析失败失败！错误详情："},
      {"template/v4/no_actions/service.go.template", "service模版读取失败！错误详情：", "service模版失败！错误详情："},
  };
  for (const Case& c : cases) {
    const fs::path file = work() / c.file;
    const std::string kept = read_file(file);
    fs::remove(file);
    for (const auto& [route, prefix] : {std::pair{"preview", c.preview}, std::pair{"toproject", c.project}}) {
      auto a = call("GET", std::string("/api/v1/gen/") + route + "/" + id_);
      EXPECT_EQ(a.at("code"), 500) << a;
      EXPECT_EQ(e2e::Msg(a), prefix + "open " + c.file + ": No such file or directory") << a;
      EXPECT_EQ(a.at("data"), nullptr);
    }
    // One that does not parse: the template's own error.
    write_file(file, "{{if}}");
    EXPECT_TRUE(e2e::Msg(call("GET", "/api/v1/gen/preview/" + id_)).starts_with(c.preview + "template: "));
    write_file(file, kept);
  }
  EXPECT_FALSE(fs::exists(work() / "app"));  // every failure came before any folder

  // The migration version's template, which only that route reads.
  {
    const fs::path file = work() / "template/api_migrate.template";
    const std::string kept = read_file(file);
    fs::remove(file);
    auto a = call("GET", "/api/v1/gen/apitofile/" + id_);
    EXPECT_EQ(a.at("code"), 500) << a;
    EXPECT_EQ(e2e::Msg(a),
              "数据迁移模版解析失败！错误详情：open template/api_migrate.template: No such file or directory")
        << a;
    EXPECT_EQ(a.at("data"), nullptr);
    write_file(file, kept);
  }

  // A template that fails midway gives the text before the failure.
  write_file(work() / "template/v4/model.go.template", "before {{.NoSuchField}} after");
  auto preview = call("GET", "/api/v1/gen/preview/" + id_);
  EXPECT_EQ(preview.at("data").at("template/model.go.template"), "before ") << preview;
  EXPECT_EQ(e2e::Msg(call("GET", "/api/v1/gen/toproject/" + id_)), "Code generated successfully！");
  EXPECT_EQ(read_file(work() / "app/admin/models/sys_user_info.h"), "before ");

  for (const auto& [route, text] :
       {std::pair{"preview", "tableId接收失败！错误详情："}, std::pair{"toproject", "tableId参数接收失败！错误详情："},
        std::pair{"apitofile", "tableId参数获取失败！错误详情："},
        std::pair{"todb", "tableId参数解析失败！错误详情："}})
    EXPECT_EQ(e2e::Msg(call("GET", std::string("/api/v1/gen/") + route + "/x1")),
              std::string(text) + "parsing \"x1\": invalid syntax")
        << route;
  // A table that was never imported: the read's own text, on every route.
  for (const char* route : {"preview", "toproject", "apitofile", "todb"}) {
    auto a = call("GET", std::string("/api/v1/gen/") + route + "/999");
    EXPECT_EQ(a.at("code"), 500) << route << " -> " << a;
    EXPECT_EQ(e2e::Msg(a), "record not found") << route;
  }
}

TEST_F(CodeGenerator, MigrationVersionsNeedTheirFolderAndEachCallAddsOne) {
  auto missing = call("GET", "/api/v1/gen/apitofile/" + id_);
  EXPECT_EQ(missing.at("code"), 500) << missing;
  EXPECT_TRUE(e2e::Msg(missing).starts_with("文件写入失败！错误详情：./cmd/migrate/migration/version-local/"))
      << missing;
  EXPECT_TRUE(e2e::Msg(missing).ends_with("_migrate.cpp: No such file or directory")) << missing;
  // The failed open is logged once: nothing is written after it.
  const std::string log = console_->server().Err();
  EXPECT_NE(log.find(" open ./cmd/migrate/migration/version-local/"), std::string::npos) << log;
  EXPECT_EQ(log.find("Bad file descriptor"), std::string::npos) << log;

  const fs::path folder = work() / "cmd/migrate/migration/version-local";
  fs::create_directories(folder);
  for (int i = 0; i < 2; ++i) {
    auto a = call("GET", "/api/v1/gen/apitofile/" + id_);
    EXPECT_EQ(a.at("msg"), "Code generated successfully！") << a;
    EXPECT_EQ(a.at("data"), "");
    ::usleep(2000);  // the key is the time in milliseconds
  }
  std::vector<fs::path> versions;
  for (const auto& entry : fs::directory_iterator(folder)) versions.push_back(entry.path());
  ASSERT_EQ(versions.size(), 2u);
  for (const fs::path& v : versions)
    EXPECT_TRUE(std::regex_match(v.filename().string(), std::regex("[0-9]{13}_migrate\\.cpp"))) << v;
  expect_compiles(work(), versions[0], "src/cmd/migrate/migration/version/1696906842491_migrate.cpp");
}

TEST_F(CodeGenerator, MenusAreADirectoryAPageAndFourButtons) {
  auto a = call("GET", "/api/v1/gen/todb/" + id_);
  EXPECT_EQ(a.at("msg"), "数据生成成功！") << a;
  EXPECT_EQ(a.at("data"), "");
  const std::string d = db().Scalar("SELECT menu_id FROM sys_menu WHERE path = '/sys-user-info'");
  const std::string p = db().Scalar("SELECT menu_id FROM sys_menu WHERE path = '/admin/sys-user-info'");
  const std::string comment = "users' \"info\"";
  struct Row {
    std::string where, expected;
  };
  const std::vector<Row> rows = {
      {"menu_id = " + d, "|" + comment + "|pass|M||0|Layout|1|0|/0/" + d + "|无|0|0|0|0|"},
      {"menu_id = " + p, "SysUserInfoManage|" + comment + "|pass|C|admin:sysUserInfo:list|" + d +
                             "|/admin/sys-user-info/index|1|1|/0/" + d + "/" + p + "|无|0|0|0|0|"},
  };
  const std::string columns =
      "CONCAT_WS('|', COALESCE(menu_name, ''), title, COALESCE(icon, ''), menu_type, COALESCE(permission, ''), "
      "parent_id, COALESCE(component, ''), create_by, update_by, paths, action, visible, is_frame, no_cache, sort, "
      "COALESCE(breadcrumb, ''))";
  for (const Row& r : rows) EXPECT_EQ(db().Scalar("SELECT " + columns + " FROM sys_menu WHERE " + r.where), r.expected);
  const std::vector<std::pair<std::string, std::string>> buttons = {
      {"分页获取", "query"}, {"创建", "add"}, {"修改", "edit"}, {"删除", "remove"}};
  for (const auto& [title, right] : buttons) {
    const std::string b =
        db().Scalar("SELECT menu_id FROM sys_menu WHERE permission = 'admin:sysUserInfo:" + right + "'");
    EXPECT_EQ(db().Scalar("SELECT " + columns + " FROM sys_menu WHERE menu_id = " + b),
              "|" + title + comment + "||F|admin:sysUserInfo:" + right + "|" + p + "||1|1|/0/" + d + "/" + p + "/" + b +
                  "|无|0|0|0|0|");
    EXPECT_EQ(db().Scalar("SELECT path FROM sys_menu WHERE menu_id = " + b), "sys_user_info");
  }
  EXPECT_EQ(db().Scalar("SELECT COUNT(*) FROM sys_menu WHERE paths LIKE '/0/" + d + "%'"), "6");

  // An entry that cannot be stored (a title longer than its column) ends the
  // request before its children are stored at the top of the tree.
  db().Exec("UPDATE sys_tables SET table_comment = REPEAT('x', 200) WHERE table_id = " + id_);
  const std::string before = db().Scalar("SELECT COUNT(*) FROM sys_menu");
  auto failed = call("GET", "/api/v1/gen/todb/" + id_);
  EXPECT_EQ(failed.at("code"), 500) << failed;
  EXPECT_NE(e2e::Msg(failed).find("title"), std::string::npos) << "the insert's own error: " << failed;
  EXPECT_EQ(db().Scalar("SELECT COUNT(*) FROM sys_menu"), before);
}

// Names written into the sources as code: each bad one is refused by the
// preview and by the project generation, with its name in the answer, and
// nothing is written.
TEST_F(CodeGenerator, NamesThatAreNoIdentifiersAreRefusedBeforeAnythingIsWritten) {
  const std::string pick_column = " WHERE table_id = " + id_ + " AND column_name = 'user_ID'";
  struct Case {
    std::string update;  // sets the bad name
    std::string msg;
  };
  const std::string rule = "只能以字母或下划线开头，只能包含字母、数字和下划线，且不能是关键字：";
  const std::vector<Case> cases = {
      {"sys_tables SET class_name = 'Okname{}; int pwned_class = 1; struct Z'",
       "className" + rule + "Okname{}; int pwned_class = 1; struct Z"},
      {"sys_tables SET class_name = 'Sys/*x*/Info'", "className" + rule + "Sys/*x*/Info"},
      {"sys_tables SET class_name = 'Sys//Info'", "className" + rule + "Sys//Info"},
      {"sys_tables SET class_name = '`Sys`'", "className" + rule + "`Sys`"},
      {"sys_tables SET class_name = 'Sys Info'", "className" + rule + "Sys Info"},
      {"sys_tables SET class_name = '9Lives'", "className" + rule + "9Lives"},
      {"sys_tables SET class_name = 'struct'", "className" + rule + "struct"},
      {"sys_tables SET class_name = ''", "className" + rule},
      {"sys_tables SET pk_go_field = 'Id; }'", "pkGoField" + rule + "Id; }"},
      {"sys_tables SET pk_go_field = 'Id/*'", "pkGoField" + rule + "Id/*"},
      {"sys_tables SET pk_go_field = '1d'", "pkGoField" + rule + "1d"},
      {"sys_tables SET pk_go_field = 'int'", "pkGoField" + rule + "int"},
      {"sys_columns SET go_field = 'bad*/col'" + pick_column, "字段 user_ID 的 goField" + rule + "bad*/col"},
      {"sys_columns SET go_field = 'X{}'" + pick_column, "字段 user_ID 的 goField" + rule + "X{}"},
      {"sys_columns SET go_field = 'A;B'" + pick_column, "字段 user_ID 的 goField" + rule + "A;B"},
      {"sys_columns SET go_field = 'A`B'" + pick_column, "字段 user_ID 的 goField" + rule + "A`B"},
      {"sys_columns SET go_field = 'User ID'" + pick_column, "字段 user_ID 的 goField" + rule + "User ID"},
      {"sys_columns SET go_field = '2nd'" + pick_column, "字段 user_ID 的 goField" + rule + "2nd"},
      {"sys_columns SET go_field = 'delete'" + pick_column, "字段 user_ID 的 goField" + rule + "delete"},
      {"sys_columns SET go_type = 'int x; int'" + pick_column,
       "字段 user_ID 的 goType 只能是 int、string 或 time.Time：int x; int"},
      {"sys_columns SET go_type = 'std::string'" + pick_column,
       "字段 user_ID 的 goType 只能是 int、string 或 time.Time：std::string"},
      {"sys_columns SET go_type = 'time.Time{}'" + pick_column,
       "字段 user_ID 的 goType 只能是 int、string 或 time.Time：time.Time{}"},
      {"sys_columns SET go_type = 'String'" + pick_column,
       "字段 user_ID 的 goType 只能是 int、string 或 time.Time：String"},
  };
  for (const Case& c : cases) {
    // Each case alone: the imported names back, then the one bad name.
    db().Exec("UPDATE sys_tables SET class_name = 'SysUserInfo', pk_go_field = 'Id' WHERE table_id = " + id_);
    db().Exec("UPDATE sys_columns SET go_field = 'UserID', go_type = 'string'" + pick_column);
    db().Exec("UPDATE " + c.update);
    for (const char* route : {"preview", "toproject"}) {
      auto a = call("GET", std::string("/api/v1/gen/") + route + "/" + id_);
      EXPECT_EQ(a.at("code"), 500) << c.update << " " << route << " " << a;
      EXPECT_EQ(e2e::Msg(a), c.msg) << c.update << " " << route;
    }
  }
  EXPECT_FALSE(fs::exists(work() / "app"));
  EXPECT_FALSE(fs::exists(front_));

  // Set through the console's own edit of the table, the name is kept as
  // sent (the record stays readable) and refused where it would become code.
  db().Exec("UPDATE sys_columns SET go_type = 'string'" + pick_column);
  EXPECT_EQ(call("GET", "/api/v1/gen/preview/" + id_).at("code"), 200);
  auto info = call("GET", "/api/v1/sys/tables/info/" + id_).at("data").at("info").as_object();
  info["className"] = "Okname{}; int pwned_class = 1; struct Z";
  ASSERT_EQ(console_->Call("PUT", "/api/v1/sys/tables/info", json::serialize(info)).at("code"), 200);
  EXPECT_EQ(e2e::Msg(call("GET", "/api/v1/gen/toproject/" + id_)),
            "className" + rule + "Okname{}; int pwned_class = 1; struct Z");
  EXPECT_FALSE(fs::exists(work() / "app"));
}

TEST_F(CodeGenerator, NamesThatLeaveTheirFolderAndRolesWithoutPoliciesAreRefused) {
  for (const char* column : {"package_name = '../x'", "table_name = 'a/b'"}) {
    db().Exec("UPDATE sys_tables SET package_name = 'admin', table_name = 'sys_user_info' WHERE table_id = " + id_);
    db().Exec(std::string("UPDATE sys_tables SET ") + column + " WHERE table_id = " + id_);
    auto a = call("GET", "/api/v1/gen/toproject/" + id_);
    EXPECT_EQ(a.at("code"), 500) << a;
    EXPECT_EQ(e2e::Msg(a), "包名或表名只能包含字母、数字和下划线！");
  }
  EXPECT_FALSE(fs::exists(work() / "app"));
  EXPECT_FALSE(fs::exists(work() / "x"));
  EXPECT_FALSE(fs::exists(front_));

  // A file that cannot be written ends the request with its path and cause.
  db().Exec("UPDATE sys_tables SET package_name = 'admin', table_name = 'sys_user_info' WHERE table_id = " + id_);
  fs::create_directories(work() / "app/admin/apis/sys_user_info.h");
  auto blocked = call("GET", "/api/v1/gen/toproject/" + id_);
  EXPECT_EQ(e2e::Msg(blocked), "文件写入失败！错误详情：./app/admin/apis/sys_user_info.h: Is a directory") << blocked;
  EXPECT_TRUE(fs::is_regular_file(work() / "app/admin/models/sys_user_info.h"));  // written before it

  const std::string editor = console_->TokenOfRole("editor");
  const auto refusal = json::parse(R"({"code":403,"msg":"对不起，您没有该接口访问权限，请联系管理员"})");
  for (const char* route : {"preview", "toproject", "apitofile", "todb"})
    EXPECT_EQ(console_->CallAs(editor, "GET", std::string("/api/v1/gen/") + route + "/" + id_), refusal) << route;
}

}  // namespace
