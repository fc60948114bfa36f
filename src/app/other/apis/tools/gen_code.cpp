/*
 * Renders text templates with one imported table's record, or stores menu entries for it. Preview
 * answers the rendered texts, GenCode writes them to a source tree, GenApiToFile writes a
 * migration file named after the current time, and GenMenuAndApi inserts a directory, a page and
 * its buttons. The steps return Results, so a failure skips what follows, and failed() turns an
 * error into a log line and the answer's text. The Kind value indexes the source table, the parsed
 * templates, the rendered texts and the output paths alike.
 */
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/service/dto/sys_menu.h"
#include "app/admin/service/sys_menu.h"
#include "app/other/apis/tools/gen.h"
#include "app/other/apis/tools/request.h"
#include "app/other/apis/tools/source_literals.h"
#include "app/other/apis/tools/source_names.h"
#include "app/other/models/tools/names.h"
#include "common/middleware/middleware.h"
#include "common/service/error.h"
#include "platform/file/file.h"
#include "platform/template/template.h"

namespace app::other::apis::tools {

namespace models = app::other::models::tools;
namespace tt = platform::text_template;
using common::service::Result;

namespace {

// The seven source templates, in the order the project generation writes them.
enum Kind { kModel, kApi, kRouter, kJs, kVue, kDto, kService, kKinds };

struct Source {
  std::string_view file;            // below the working folder
  std::string_view preview_key;     // its text's key in the preview answer
  std::string_view preview_failed;  // the preview's answer when it cannot be parsed
  std::string_view code_failed;     // the project generation's answer
};

// Indexed by Kind, so the rows must keep the enum's order; a swapped row still compiles but sends
// one template's text to another's file. A new Kind also needs a place in kPreviewOrder and in the
// paths of NOActionsGen: a missing row here is filled with empty views, not reported.
constexpr std::array<Source, kKinds> kSources{{
    {"template/v4/model.go.template", "template/model.go.template", "model模版读取失败！错误详情：",
     "model模版读取失败！错误详情："},
    {"template/v4/no_actions/apis.go.template", "template/api.go.template", "api模版读取失败！错误详情：",
     "api模版读取失败！错误详情："},
    {"template/v4/no_actions/router_check_role.go.template", "template/router.go.template",
     "路由模版读取失败！错误详情：", "路由模版失败！错误详情："},
    {"template/v4/js.go.template", "template/js.go.template", "js模版读取失败！错误详情：",
     "js模版解析失败！错误详情："},
    {"template/v4/vue.go.template", "template/vue.go.template", "vue模版读取失败！错误详情：",
     "vue模版解析失败！错误详情："},
    {"template/v4/dto.go.template", "template/dto.go.template", "dto模版读取失败！错误详情：",
     "dto模版解析失败失败！错误详情："},
    {"template/v4/no_actions/service.go.template", "template/service.go.template", "service模版读取失败！错误详情：",
     "service模版失败！错误详情："},
}};

// The routes of a table whose IsAuth is 2 go without the role check.
constexpr std::string_view kRouterNoCheckRole = "template/v4/no_actions/router_no_check_role.go.template";
constexpr std::string_view kMigrationTemplate = "template/api_migrate.template";
constexpr std::string_view kMigrationFolder = "./cmd/migrate/migration/version-local/";

// The preview reads the templates in an order of its own.
constexpr std::array<Kind, kKinds> kPreviewOrder{kModel, kApi, kJs, kVue, kRouter, kDto, kService};

constexpr std::string_view kGenerated = "Code generated successfully！";
constexpr std::string_view kUnsafeName = "包名或表名只能包含字母、数字和下划线！";
constexpr std::string_view kWriteFailed = "文件写入失败！错误详情：";

// The failure `prefix` + `error`, logged; every failure of the generator
// is answered with code 500 and its text.
std::unexpected<common::service::Error> failed(common::api::Api& e, std::string_view prefix, const std::string& error) {
  const std::string text = std::string(prefix) + error;
  e.Log().Error(text);
  return common::service::Fault(text);
}
constexpr auto kFailed = common::api::FailureAnswer::ErrorText();

// Refused when a name of `tab` cannot stand in generated source.
Result<> fit_for_source(common::api::Api& e, const models::SysTables& tab) {
  if (auto unfit = UnfitSourceName(tab)) return failed(e, "", *unfit);
  return {};
}

// The functions every template may call: the texts of a stored record as
// the body of a C++ or JavaScript string literal.
const tt::Functions& literal_functions() {
  // Built once on the first call; the language makes concurrent first calls wait, and the returned
  // reference stays valid afterwards.
  static const tt::Functions functions = [] {
    // Wraps an escape function as a template function. The pointer is captured by value, since the
    // returned lambda outlives this call.
    auto one_text = [](std::string (*escape)(std::string_view)) {
      return [escape](std::span<const tt::Value> args) -> common::service::Result<tt::Value> {
        // Wrong arguments come back as an error value, not an exception; render then keeps the
        // text written up to that call.
        if (args.size() != 1) return std::unexpected("wants one argument");
        const std::string* text = args[0].get_if<std::string>();
        if (text == nullptr) return std::unexpected("wants a text");
        return tt::Value(escape(*text));
      };
    };
    return tt::Functions{{"cppString", one_text(CppStringBody)}, {"jsString", one_text(JsStringBody)}};
  }();
  return functions;
}

// The text of `t` with `data`; a failure midway leaves the text written so far.
std::string render(const tt::Template& t, const tt::Value& data) { return t.execute(data, literal_functions()).text; }

// The failure of a request without a database handle (taken already).
Result<> has_db(common::api::Api& e) {
  // Looks only at errors already recorded on e, so OpenDb has to run first.
  if (!e.HasErrors()) return {};
  e.Log().Error("get db connection error, " + e.ErrorText());
  return common::service::Fault("数据库链接获取失败！错误详情：" + e.ErrorText());
}

// The table of the path's "tableId", read with all its columns; a path
// that is no whole number fails with `bad_id` before its text.
Result<models::SysTables> read_table(common::api::Api& e, std::string_view bad_id) {
  e.OpenDb();
  auto id = ParseWholeNumber(e.Context().Param("tableId"));
  if (!id) return failed(e, bad_id, id.error().text);
  return has_db(e).and_then([&]() -> Result<models::SysTables> {
    models::SysTables tab;
    tab.TableId = *id;
    if (auto read = tab.Get(e.Db(), false, e.Log()); !read) return failed(e, "", read.error().message);
    return tab;
  });
}

// A name that is safe as one path segment.
bool plain_name(std::string_view name) {
  // An empty name would drop a path level: "./app/" + "" + "/apis/" falls directly under app.
  if (name.empty()) return false;
  // Only ASCII letters, digits and "_" pass, so "sys_user" is accepted while "../x" and "a/b" are
  // not; with no dot or slash a name cannot lead out of its folder.
  for (char ch : name)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')) return false;
  return true;
}

std::string milliseconds_now() {
  using namespace std::chrono;
  return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Creates `path` with its missing parents (mode 0777 before the file-creation mask).
common::service::Result<> make_folders(const std::string& path) {
  std::error_code ec;
  // A folder that already exists is no error here, so a repeated generation passes.
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected("mkdir " + path + ": " + ec.message());
  return {};
}

}  // namespace

// Does the steps of read_table itself, because the templates are parsed between the id check and
// the handle check: a broken template is reported even when the database is missing.
void Gen::Preview(platform::http::Context& c) {
  common::api::Serve(c, common::api::kNoRequest, kFailed, "", [&](common::api::Api& e) -> Result<boost::json::value> {
    e.OpenDb();
    auto id = ParseWholeNumber(c.Param("tableId"));
    if (!id) return failed(e, "tableId接收失败！错误详情：", id.error().text);

    // Each slot is dereferenced when rendering, so the loop has to fill all of them or return; it
    // does because kPreviewOrder names each Kind once.
    std::array<std::optional<tt::Template>, kKinds> parsed;
    for (Kind kind : kPreviewOrder) {
      auto t = tt::parse_file(std::string(kSources[kind].file));
      if (!t) return failed(e, kSources[kind].preview_failed, t.error().text);
      parsed[kind] = std::move(*t);
    }

    if (auto db = has_db(e); !db) return std::unexpected(db.error());
    models::SysTables tab;
    tab.TableId = *id;
    if (auto read = tab.Get(e.Db(), false, e.Log()); !read) return failed(e, "", read.error().message);
    return fit_for_source(e, tab).transform([&]() -> boost::json::value {
      const tt::Value data = tt::to_value(tab);
      boost::json::object texts;
      for (Kind kind : kPreviewOrder) texts[kSources[kind].preview_key] = render(*parsed[kind], data);
      return texts;
    });
  });
}

// The table is passed by value down the chain, which gives NOActionsGen an object of its own to
// change. Success carries no data beyond an empty text.
void Gen::GenCode(platform::http::Context& c) {
  common::api::Serve(c, common::api::kNoRequest, kFailed, kGenerated, [&](common::api::Api& e) {
    return read_table(e, "tableId参数接收失败！错误详情：").and_then([&](models::SysTables tab) {
      return NOActionsGen(e, tab).transform([] { return boost::json::value(boost::json::string()); });
    });
  });
}

Result<> Gen::NOActionsGen(common::api::Api& e, models::SysTables& tab) {
  // Set before to_value below, so that templates and paths use the same value.
  tab.MLTBName = models::DashForm(tab.TBName);
  // Both names are editable and become folder and file names.
  if (!plain_name(tab.PackageName) || !plain_name(tab.TBName)) {
    e.Log().Error(std::string(kUnsafeName) + " " + tab.PackageName + " " + tab.TBName);
    return common::service::Fault(std::string(kUnsafeName));
  }
  if (auto fit = fit_for_source(e, tab); !fit) return fit;

  // Every template is parsed before the first folder is made, so an unreadable one leaves the tree
  // as it was.
  std::array<std::optional<tt::Template>, kKinds> parsed;
  for (int kind = 0; kind < kKinds; ++kind) {
    std::string_view file = kSources[kind].file;
    // Only the file is swapped; the failure text stays that of kSources.
    if (kind == kRouter && tab.IsAuth == 2) file = kRouterNoCheckRole;
    auto t = tt::parse_file(std::string(file));
    if (!t) return failed(e, kSources[kind].code_failed, t.error().text);
    parsed[kind] = std::move(*t);
  }

  const std::string app = "./app/" + tab.PackageName;
  const std::string& front = common::middleware::RequestSettings(e.Context()).Gen.FrontPath;
  // These results are dropped because a folder that is really missing shows up as a failed write
  // below. The parents are created too, so "/service/dto/" also provides "/service/" for the
  // service file.
  for (const std::string& folder : {app + "/apis/", app + "/models/", app + "/router/", app + "/service/dto/",
                                    front + "/api/" + tab.PackageName + "/"})
    (void)make_folders(folder);
  // One folder per table, since the page is called index.vue for every table and two of them would
  // share one path otherwise.
  const std::string views = front + "/views/" + tab.PackageName + "/" + tab.MLTBName + "/";
  if (auto made = make_folders(views); !made) return failed(e, "views目录创建失败！错误详情：", made.error().text);

  const tt::Value data = tt::to_value(tab);
  std::array<std::string, kKinds> texts;
  for (int kind = 0; kind < kKinds; ++kind) texts[kind] = render(*parsed[kind], data);

  // In the order of Kind, as the loop below pairs paths and texts by index. For package "admin"
  // and table "sys_user" the model goes to "./app/admin/models/sys_user.h" and the router to
  // "./app/admin/router/sys_user.cpp".
  const std::array<std::string, kKinds> paths{
      app + "/models/" + tab.TBName + ".h",
      app + "/apis/" + tab.TBName + ".h",
      app + "/router/" + tab.TBName + ".cpp",
      front + "/api/" + tab.PackageName + "/" + tab.MLTBName + ".js",
      views + "index.vue",
      app + "/service/dto/" + tab.TBName + ".h",
      app + "/service/" + tab.TBName + ".h",
  };
  // The first failed write ends the run; files written before it stay.
  for (int kind = 0; kind < kKinds; ++kind) {
    if (auto written = platform::file::Write(paths[kind], texts[kind]); !written)
      return failed(e, kWriteFailed, written.error().text);
  }
  return {};
}

void Gen::GenApiToFile(platform::http::Context& c) {
  common::api::Serve(c, common::api::kNoRequest, kFailed, kGenerated, [&](common::api::Api& e) {
    return read_table(e, "tableId参数获取失败！错误详情：").and_then([&](models::SysTables tab) {
      return genApiToFile(e, tab).transform([] { return boost::json::value(boost::json::string()); });
    });
  });
}

Result<> Gen::genApiToFile(common::api::Api& e, models::SysTables& tab) {
  auto t = tt::parse_file(std::string(kMigrationTemplate));
  if (!t) return failed(e, "数据迁移模版解析失败！错误详情：", t.error().text);
  // Taken once, so that the time inside the file and the one in its name agree.
  const std::string generate_time = milliseconds_now();
  tt::Value data = tt::to_value(tab);
  // Relies on to_value giving an object for a record: get_if would return null for any other kind
  // of value.
  data.get_if<tt::Object>()->set("GenerateTime", generate_time);
  const std::string text = render(*t, data);
  // The folder belongs to the source tree: a missing one means the server
  // does not run where the versions are built from.
  if (auto written = platform::file::Write(std::string(kMigrationFolder) + generate_time + "_migrate.cpp", text);
      !written)
    return failed(e, kWriteFailed, written.error().text);
  return {};
}

void Gen::GenMenuAndApi(platform::http::Context& c) {
  // store_menus neither opens the database nor checks for it, so it depends on the kOpenDb step
  // having run.
  common::api::Serve(c, common::api::kOpenDb, kFailed, "数据生成成功！",
                     [&](common::api::Api& e) { return store_menus(e); });
}

Result<boost::json::value> Gen::store_menus(common::api::Api& e) {
  auto id = ParseWholeNumber(e.Context().Param("tableId"));
  if (!id) return failed(e, "tableId参数解析失败！错误详情：", id.error().text);
  models::SysTables tab;
  tab.TableId = *id;
  if (auto read = tab.Get(e.Db(), true, e.Log()); !read) return failed(e, "", read.error().message);

  using app::admin::service::dto::SysMenuInsertReq;
  const std::string ml = models::DashForm(tab.TBName);
  const std::string& pkg = tab.PackageName;
  const std::string& biz = tab.BusinessName;
  // Fills what the six entries share; the directory and the page overwrite a few fields
  // afterwards. No parent is set, which leaves the directory at the top of the tree.
  auto entry = [&](std::string title, std::string path, std::string menu_type, std::string permission) {
    SysMenuInsertReq m;
    m.Title = std::move(title);
    m.Path = std::move(path);
    m.MenuType = std::move(menu_type);
    m.Permission = std::move(permission);
    m.Action = "无";
    m.Visible = "0";
    m.IsFrame = "0";
    m.CreateBy = 1;
    m.UpdateBy = 1;
    return m;
  };
  SysMenuInsertReq directory = entry(tab.TableComment, "/" + ml, "M", "");
  directory.Icon = "pass";
  directory.Component = "Layout";
  directory.UpdateBy = 0;
  // With package "admin" and business name "user" the permission is "admin:user:list"; the buttons
  // keep the first two parts and change the last.
  SysMenuInsertReq page = entry(tab.TableComment, "/" + pkg + "/" + ml, "C", pkg + ":" + biz + ":list");
  page.MenuName = tab.ClassName + "Manage";
  page.Icon = "pass";
  page.Component = "/" + pkg + "/" + ml + "/index";
  std::vector<SysMenuInsertReq> buttons{
      entry("分页获取" + tab.TableComment, tab.TBName, "F", pkg + ":" + biz + ":query"),
      entry("创建" + tab.TableComment, tab.TBName, "F", pkg + ":" + biz + ":add"),
      entry("修改" + tab.TableComment, tab.TBName, "F", pkg + ":" + biz + ":edit"),
      entry("删除" + tab.TableComment, tab.TBName, "F", pkg + ":" + biz + ":remove"),
  };

  // An entry that cannot be stored ends the request: its children would
  // otherwise land at the top of the menu tree.
  app::admin::service::SysMenu menus(e.Db(), e.Log());
  // Takes a reference because the new MenuId is read from the same object afterwards, as the
  // parent of the next level.
  auto insert = [&](SysMenuInsertReq& m) -> Result<> {
    if (auto made = menus.Insert(m); !made) return failed(e, "", made.error().text);
    return {};
  };
  return insert(directory)
      .and_then([&] {
        page.ParentId = directory.MenuId;
        return insert(page);
      })
      .and_then([&]() -> Result<> {
        for (SysMenuInsertReq& b : buttons) {
          b.ParentId = page.MenuId;
          if (auto made = insert(b); !made) return made;
        }
        return {};
      })
      .transform([] { return boost::json::value(boost::json::string()); });
}

}  // namespace app::other::apis::tools
