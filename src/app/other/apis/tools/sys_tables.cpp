/*
 * Serves the import, listing, reading, editing and deleting of the generator's table records. Each
 * handler hands ServeTool a step that takes its inputs from the request, works through the
 * database and log of the Api it is given, and returns either the data to answer or an error. The
 * import reads a table's description and then its columns from the schema, derives a full record
 * from them, and stores it before it turns to the next name.
 */
#include "app/other/apis/tools/sys_tables.h"

#include <boost/json.hpp>

#include "app/other/apis/tools/request.h"
#include "app/other/models/tools/db_columns.h"
#include "app/other/models/tools/db_tables.h"
#include "app/other/models/tools/names.h"
#include "common/api/api.h"
#include "common/middleware/middleware.h"
#include "platform/http/bind.h"
#include "platform/log/log.h"

namespace app::other::apis::tools {

namespace models = app::other::models::tools;
namespace rec = platform::record;
using models::FromSql;
using models::SysColumns;
using models::SysTables;

namespace {

// {"list": the columns, "info": the table}, as the table reads answer.
boost::json::value list_and_info(const SysTables& t) {
  boost::json::object data;
  // Columns is optional; when it is absent, "list" is written from an empty vector.
  data["list"] = rec::to_json(t.Columns.value_or(std::vector<SysColumns>{}));
  data["info"] = rec::to_json(t);
  return data;
}

// The table `wanted` selects, read.
models::Result<boost::json::value> read_table(common::api::Api& e, SysTables wanted) {
  // Get fills `wanted` in place, so the answer is built from that record and not from the call's
  // result. The transform runs only on success.
  return models::FromSql(wanted.Get(e.Db(), true, e.Log())).transform([&] { return list_and_info(wanted); });
}

// `error`, logged as `what` + ", " + its text; a refusal is raised instead
// (RaisingRefusals).
std::unexpected<common::service::Error> logged(common::api::Api& e, std::string_view what,
                                               common::service::Error error) {
  (void)RaisingRefusals(models::Result<>(std::unexpected(error)));
  // The check above worked on a copy, so the error's text is still intact here; it is moved only
  // in the return.
  e.Log().Error(std::string(what) + ", " + error.text);
  return std::unexpected(std::move(error));
}

// Derives a column record from one schema row. A "bigint(20)" row with key "PRI" and nullable "NO"
// gets IsPk "1", IsRequired "1", GoType "int" and HtmlType "input"; the same type without the key
// gets GoType "string". `sort` is the column's position, counted from 1 by the caller.
SysColumns column_of(const models::DBColumns& row, int64_t sort) {
  SysColumns col;
  col.ColumnComment = row.ColumnComment;
  col.ColumnName = row.ColumnName;
  col.ColumnType = row.ColumnType;
  col.Sort = sort;
  col.Insert = true;
  col.IsInsert = "1";
  col.QueryType = "EQ";
  col.IsPk = "0";
  col.GoField = models::ClassForm(row.ColumnName);
  col.JsonField = models::CamelForm(row.ColumnName);
  // The mark is searched for, not compared, so MySQL's "PRI" matches.
  const bool key = row.ColumnKey.find("PR") != std::string::npos;
  if (key) {
    col.IsPk = "1";
    col.Pk = true;
  }
  col.IsRequired = "0";
  if (row.IsNullable.find("NO") != std::string::npos) {
    col.IsRequired = "1";
    col.Required = true;
  }
  const auto has = [&](std::string_view word) { return row.ColumnType.find(word) != std::string::npos; };
  // The word may stand anywhere in the type, so "tinyint(1)" and "bigint(20)" come here too. Only
  // a key becomes "int"; other integer columns are handled as strings.
  if (has("int")) {
    col.GoType = key ? "int" : "string";
    col.HtmlType = "input";
  } else if (has("timestamp") || has("datetime")) {
    col.GoType = "time.Time";
    col.HtmlType = "datetime";
  } else {
    // A plain "date" contains neither "timestamp" nor "datetime", so it ends up here with the text
    // types.
    col.GoType = "string";
    col.HtmlType = "input";
  }
  return col;
}

}  // namespace

// Works in two reads: the table's own row, whose failure ends the import at once, then its
// columns. The record is returned only when both succeed.
models::Result<SysTables> genTableInit(const common::global::Settings& settings, platform::sql::Executor& db,
                                       const std::vector<std::string>& names, size_t index,
                                       const platform::log::Logger& log) {
  SysTables data;
  // An index past the end gives an empty name instead of a read outside the list.
  data.TBName = index < names.size() ? names[index] : std::string();
  data.CreateBy = 0;

  models::DBTables table;
  table.TableName = data.TBName;
  // Get fills `table`, whose comment is used further down. The lambda runs before this function
  // returns, so its references to the locals stay valid.
  return table.Get(settings, db, log).and_then([&]() -> models::Result<SysTables> {
    data.ClassName = models::ClassForm(data.TBName);
    data.BusinessName = models::CamelForm(data.TBName);
    data.PackageName = "admin";
    data.TplCategory = "crud";
    data.Crud = true;
    data.ModuleName = models::DashForm(data.TBName);

    models::DBColumns wanted;
    wanted.TableName = data.TBName;
    // A failing column read is answered only once the record is built from
    // whatever was read.
    auto rows = wanted.GetList(settings, db, log);

    // A table without a comment is labelled with its class name, so ClassName has to be set before
    // this line, and FunctionName after it.
    data.TableComment = table.TableComment.empty() ? data.ClassName : table.TableComment;
    data.FunctionName = data.TableComment;
    data.IsLogicalDelete = "1";
    data.LogicalDelete = true;
    data.LogicalDeleteColumn = "is_del";
    data.IsActions = 2;
    data.IsDataScope = 1;
    data.IsAuth = 1;
    data.FunctionAuthor = DefaultFunctionAuthor;

    std::vector<SysColumns> columns;
    if (rows) {
      columns.reserve(rows->size());
      for (const models::DBColumns& row : *rows) {
        // The size is taken before the push, so the columns are numbered 1, 2, 3 in the order they
        // were read.
        columns.push_back(column_of(row, static_cast<int64_t>(columns.size()) + 1));
        if (columns.back().Pk) {
          // With several key columns the last one names the table's key.
          data.PkColumn = columns.back().ColumnName;
          data.PkGoField = columns.back().GoField;
          data.PkJsonField = columns.back().JsonField;
        }
      }
    }
    // Set even when no rows came back, so Columns then holds an empty list rather than being
    // absent.
    data.Columns = std::move(columns);
    // The rows only decide the outcome: a failed column read passes its error on and the record is
    // dropped. `data` is moved out here, so nothing may use it afterwards.
    return rows.transform([&](const auto&) { return std::move(data); });
  });
}

void SysTable::GetPage(platform::http::Context& c) {
  ServeTool(c, kToolDb, ToolFailure("GetPage error, %s"), "", [&](common::api::Api& e) {
    SysTables data;
    data.TBName = FormValue(c, "tableName").value_or("");
    data.TableComment = FormValue(c, "tableComment").value_or("");
    const PageParams page = ReadPage(c);
    // The size goes before the index here, while Reply::Page below takes the index first. Both
    // fields are int64_t, so the compiler would not notice a swap.
    return FromSql(data.GetPage(e.Db(), page.size, page.index, e.Log()))
        .transform([&](const common::service::Page<SysTables>& rows) {
          return common::api::Reply::Page(rec::to_json(rows.list), rows.count, page.index, page.size);
        });
  });
}

void SysTable::Get(platform::http::Context& c) {
  ServeTool(c, kToolDb, ToolFailure("Get error, %s"), "", [&](common::api::Api& e) {
    SysTables wanted;
    // An id that is not a whole number is looked up as 0 rather than refused.
    wanted.TableId = WholeNumber(c.Param("tableId"));
    return read_table(e, std::move(wanted));
  });
}

void SysTable::GetSysTablesInfo(platform::http::Context& c) {
  // The caller gets the fixed text; the error's own text goes to the log line only.
  ServeTool(c, kToolDb, ToolFailure("Get error, %s", "抱歉未找到相关信息"), "", [&](common::api::Api& e) {
    SysTables wanted;
    wanted.TBName = FormValue(c, "tableName").value_or("");
    return read_table(e, std::move(wanted));
  });
}

void SysTable::GetSysTablesTree(platform::http::Context& c) {
  ServeTool(c, kToolDb, ToolFailure("GetTree error, %s", "抱歉未找到相关信息"), "", [&](common::api::Api& e) {
    return FromSql(SysTables{}.GetTree(e.Db(), e.Log())).transform(common::api::ToJson);
  });
}

void SysTable::Insert(platform::http::Context& c) {
  // Each step's failure is logged in a line of its own.
  constexpr auto kFailed = common::api::FailureAnswer::ErrorText();
  // The return type is spelled out because the branches return an unexpected and a nullptr, from
  // which no single type can be deduced.
  ServeTool(c, kToolDb, kFailed, "添加成功", [&](common::api::Api& e) -> models::Result<boost::json::value> {
    // An absent "tables" still gives one part, the empty name, so the loop runs once.
    const std::vector<std::string> names = SplitCommas(FormValue(c, "tables").value_or(""));
    // The first failure ends the import: with "a,b,c" and a failing b, the Create of a has already
    // run and c is not tried.
    for (size_t i = 0; i < names.size(); ++i) {
      auto data = genTableInit(common::middleware::RequestSettings(c), e.Db(), names, i, e.Log());
      if (!data) return logged(e, "genTableInit error", data.error());
      if (auto made = data->Create(e.Db(), e.Log()); !made)
        return logged(e, "Create error", models::FailureOf(made.error()));
    }
    return nullptr;
  });
}

void SysTable::Update(platform::http::Context& c) {
  ServeTool(c, kToolDb, ToolFailure("Update error, %s"), "修改成功", [&](common::api::Api& e) {
    SysTables data;
    // Only the exact type "application/json" selects the JSON reader; any other body is bound as a
    // form.
    const auto bound = c.ContentType() == "application/json" ? platform::http::bind::FromJson(c, data)
                                                             : platform::http::bind::FromForm(c, data);
    if (!bound) {
      platform::log::Std("SysTable.Update: " + bound.error().text);
      // The refusal of the body is committed before the failure is raised, so
      // the answer keeps this status.
      c.Status(400);
      c.WriteHeaderNow();
      common::middleware::RaiseCustomError(500, "数据解析失败");
    }
    // The record is written out after Update has run on it, so whatever Update changes in it shows
    // in the answer.
    return FromSql(data.Update(e.Db(), e.Log())).transform([&] { return rec::to_json(data); });
  });
}

void SysTable::Delete(platform::http::Context& c) {
  ServeTool(c, kToolDb, ToolFailure("BatchDelete error, %s", "删除失败"), "删除成功", [&](common::api::Api& e) {
    std::vector<int64_t> ids;
    // "3,5" gives the ids 3 and 5. A part that is not a whole number becomes the id 0 and does not
    // stop the others.
    for (const std::string& part : SplitCommas(c.Param("tableId"))) ids.push_back(WholeNumber(part));
    // All ids go into one BatchDelete call, and success answers JSON null as its data.
    return FromSql(SysTables::BatchDelete(e.Db(), ids, e.Log())).transform([] { return boost::json::value(nullptr); });
  });
}

}  // namespace app::other::apis::tools
