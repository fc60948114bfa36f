/*
 * Serves list, get, create, update and delete for one kind of stored record through handlers that
 * share constant prototypes. A request generates its own request record, binds it (422 on
 * failure), takes a stored record from it or, for a list, from the model prototype, and then goes
 * to the database. List, get, update and delete carry the caller's data scope inside the query, so
 * no record is loaded first to check who owns it. Create has no scope to apply and stamps the
 * caller's id on the new record instead.
 */
#include "common/actions/actions.h"

#include <boost/json.hpp>

#include "common/actions/permission.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/middleware.h"
#include "platform/http/response.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"

namespace common::actions {

namespace http = platform::http;
namespace response = platform::http::response;
namespace sql = platform::sql;
using common::dto::Control;
using common::dto::Index;
using common::models::ActiveRecord;

namespace {

// The request's handle, bound by the global chain; null (after the error
// line) when there is none.
std::shared_ptr<sql::Database> request_db(const http::Context& c) {
  // A missing key and a stored null pointer both count as no handle. The returned shared_ptr keeps
  // the database alive while the handler uses it.
  const auto* db = c.Get<std::shared_ptr<sql::Database>>(common::middleware::kDbKey);
  if (!db || !*db) {
    platform::log::Default().Error("db connect not exist");
    return nullptr;
  }
  return *db;
}

void msg_line(const std::string& msg_id, std::string_view what, std::string_view error) {
  platform::log::Default().Error("MsgID[" + msg_id + "] " + std::string(what) + " error: " + std::string(error));
}

// The stored record's table, key and soft-delete column, the data scope, and
// the key condition of the request's ids.
sql::Query scoped_by_id(const ActiveRecord& object, const sql::Database& db, const http::Context& c,
                        const common::dto::IdOrIds& ids) {
  // Scope and ids become conditions of the same statement, so a row outside the caller's scope
  // does not match: a read reports it as not found, an update or delete as zero rows.
  sql::Query q = object.NewQuery(db.dialect());
  q.Apply(Permission(object.TableName(), GetPermissionFromContext(c)));
  common::dto::WhereIds(q, ids);
  return q;
}

}  // namespace

http::Handler IndexAction(std::shared_ptr<const ActiveRecord> model, std::shared_ptr<const Index> request,
                          ListFactory answer) {
  // The handler outlives this call and is used for many requests, so it owns the prototypes
  // through shared pointers and fills only what Generate() and `answer` return.
  return http::Handler("IndexAction", [model, request, answer](http::Context& c) {
    auto db = request_db(c);
    if (!db) return;
    const std::string msg_id = response::RequestId(c);
    auto list = answer();
    auto object = model->Generate();
    auto req = request->Generate();
    if (!req->Bind(c)) return response::Error(c, 422, "参数验证失败");

    sql::Query q = object->NewQuery(db->dialect());
    q.Apply(common::dto::MakeCondition(req->GetNeedSearch()))
        .Apply(common::dto::Paginate(req->GetPageSize(), req->GetPageIndex()))
        .Apply(Permission(object->TableName(), GetPermissionFromContext(c)));
    auto read = list->ReadAll(*db, q, c.Log());
    // The count runs only after a successful read; a failed read passes its error on, so the one
    // check below covers both. Not found is no failure here: the list is answered with a total of
    // 0.
    auto count = read ? db->Count(q, c.Log()) : sql::Result<int64_t>(std::unexpected(read.error()));
    if (!count && !count.error().NotFound()) {
      msg_line(msg_id, "Index", count.error().message);
      return response::Error(c, 500, "查询失败");
    }
    response::PageOK(c, list->ToJson(), count.value_or(0), req->GetPageIndex(), req->GetPageSize(), "查询成功");
  });
}

http::Handler ViewAction(std::shared_ptr<const Control> request, ViewFactory answer) {
  return http::Handler("ViewAction", [request, answer](http::Context& c) {
    auto db = request_db(c);
    if (!db) return;
    const std::string msg_id = response::RequestId(c);
    auto req = request->Generate();
    if (!req->Bind(c)) return response::Error(c, 422, "参数验证失败");
    auto object = req->GenerateM();
    if (!object) return response::Error(c, 500, "模型生成失败");

    // The stored record supplies the table, key and scope of the query while `target` receives the
    // row, so a factory can answer with another record type than the stored one.
    std::unique_ptr<common::models::ViewTarget> target;
    if (answer) {
      target = answer();
    } else {
      // `object` is still needed to build the query, so the row goes into a second record of the
      // same kind.
      auto second = req->GenerateM();
      if (!second) return response::Error(c, 500, "模型生成失败");
      target = std::move(*second);
    }
    auto read = target->ReadFirst(*db, scoped_by_id(**object, *db, c, req->GetId()), c.Log());
    if (!read) {
      // A missing record and one outside the caller's data scope look alike.
      if (read.error().NotFound()) return response::Error(c, 404, "查看对象不存在或无权查看");
      msg_line(msg_id, "View", read.error().message);
      return response::Error(c, 500, "查看失败");
    }
    response::OK(c, target->ToJson(), "查询成功");
  });
}

http::Handler CreateAction(std::shared_ptr<const Control> request) {
  return http::Handler("CreateAction", [request](http::Context& c) {
    auto db = request_db(c);
    if (!db) return;
    auto req = request->Generate();
    // The binder's own message reaches the caller here, where the other handlers answer a failed
    // bind with a fixed text.
    if (auto bound = req->Bind(c); !bound) return response::Error(c, 422, bound.error());
    auto object = req->GenerateM();
    if (!object) return response::Error(c, 500, "模型生成失败");
    (*object)->SetCreateBy(common::middleware::GetUserId(c));
    if (auto r = (*object)->Insert(*db, c.Log()); !r) {
      c.Log().Error("Create error: " + r.error().message);
      return response::Error(c, 500, "创建失败");
    }
    response::OK(c, (*object)->GetId(), "创建成功");
  });
}

http::Handler UpdateAction(std::shared_ptr<const Control> request) {
  return http::Handler("UpdateAction", [request](http::Context& c) {
    auto db = request_db(c);
    if (!db) return;
    const std::string msg_id = response::RequestId(c);
    auto req = request->Generate();
    if (!req->Bind(c)) return response::Error(c, 422, "参数验证失败");
    auto object = req->GenerateM();
    if (!object) return response::Error(c, 500, "模型生成失败");
    (*object)->SetUpdateBy(common::middleware::GetUserId(c));
    // The scope is checked by the update's own condition, which leaves no gap between a permission
    // check and the write.
    auto n = (*object)->UpdateRows(*db, scoped_by_id(**object, *db, c, req->GetId()), c.Log());
    if (!n) {
      msg_line(msg_id, "Update", n.error().message);
      return response::Error(c, 500, "更新失败");
    }
    // Matched rows, not changed ones: an unchanged resend still succeeds.
    if (*n == 0) return response::Error(c, 403, "无权更新该数据");
    response::OK(c, (*object)->GetId(), "更新成功");
  });
}

http::Handler DeleteAction(std::shared_ptr<const Control> request) {
  return http::Handler("DeleteAction", [request](http::Context& c) {
    auto db = request_db(c);
    if (!db) return;
    const std::string msg_id = response::RequestId(c);
    auto req = request->Generate();
    // The answer carries only a fixed text, so the binder's reason is kept in the log under the
    // request's id.
    if (auto bound = req->Bind(c); !bound) {
      msg_line(msg_id, "Bind", bound.error());
      return response::Error(c, 422, "参数验证失败");
    }
    auto object = req->GenerateM();
    if (!object) return response::Error(c, 500, "模型生成失败");
    auto n = db->Delete(scoped_by_id(**object, *db, c, req->GetId()), c.Log());
    if (!n) {
      msg_line(msg_id, "Delete", n.error().message);
      return response::Error(c, 500, "删除失败");
    }
    // Zero rows means an id that does not exist or a record outside the caller's scope; the caller
    // gets 403 either way.
    if (*n == 0) return response::Error(c, 403, "无权删除该数据");
    response::OK(c, (*object)->GetId(), "删除成功");
  });
}

}  // namespace common::actions
