// The consumers that turn the login and operation messages into rows.
#include <memory>
#include <string>

#include "app/admin/models/sys_login_log.h"
#include "app/admin/models/sys_opera_log.h"
#include "common/global/runtime.h"
#include "common/service/error.h"
#include "platform/log/log.h"
#include "platform/sql/database.h"
#include "platform/sql/row_writer.h"

namespace app::admin::models {

namespace rec = platform::record;

namespace {

// The host the sender added to the message.
std::string prefix_of(const platform::queue::Message& message) {
  const auto* host = message.values.if_contains("__host");
  return host && host->is_string() ? std::string(host->get_string()) : std::string();
}

void create_failed(const platform::log::Logger& log, const platform::sql::Error& e) {
  log.Error("db create error, " + e.message);
}

// Reads the message into a record of kind R, lets `adjust` shape it and
// inserts it into the console database of the message's host, or hands it
// to `rows`, which inserts it.
template <class R, class Adjust>
common::service::Result<> store(const common::global::Runtime& runtime, const platform::queue::Message& message,
                                Adjust adjust, platform::sql::RowWriter* rows = nullptr) {
  const auto log = runtime.Log();
  const std::string host = prefix_of(message);
  auto db = runtime.GetDbByKey(host);
  if (!db) {
    log.Error("host[" + host + "]'s db not exist");
    return std::unexpected("db not exist");
  }
  R row;
  if (auto read = rec::from_json(boost::json::value(message.values), row); !read) {
    log.Error("json Unmarshal error, " + read.error().text);
    return std::unexpected(read.error().text);
  }
  adjust(row);
  rec::cut_to_sizes(row);
  if (rows) {
    rows->Add(std::move(db), std::move(row));
    return {};
  }
  if (auto made = db->Create(row.TableName(), row, log); !made) {
    create_failed(log, made.error());
    return std::unexpected(made.error().message);
  }
  return {};
}

}  // namespace

common::service::Result<> SaveLoginLog(const common::global::Runtime& runtime,
                                       const platform::queue::Message& message) {
  return store<SysLoginLog>(runtime, message, [](SysLoginLog&) {});
}

common::service::Result<> SaveOperaLog(const common::global::Runtime& runtime,
                                       const platform::queue::Message& message) {
  (void)store<SysOperaLog>(
      runtime, message,
      [](SysOperaLog& row) { row.JsonResult.resize(rec::cut_to_bytes(row.JsonResult, kJsonResultBytes).size()); },
      runtime.GetSysOperaLogRows().get());
  return {};
}

std::shared_ptr<platform::sql::RowWriter> NewSysOperaLogRows(const platform::log::Logger& log) {
  using platform::sql::RowWriter;
  auto options = RowWriter::OptionsFor<SysOperaLog>(std::string(SysOperaLog::kTable));
  auto failed = [log](const platform::sql::Error& e) { create_failed(log, e); };
  // An outage of the console database is one line: its rows wait.
  RowWriter::Reports reports{.failed = failed, .unreachable = failed, .dropped = [options, log](std::size_t n) {
                               log.Error(RowWriter::DroppedText(options, n));
                             }};
  return std::make_shared<RowWriter>(std::move(options), std::move(reports));
}

}  // namespace app::admin::models
