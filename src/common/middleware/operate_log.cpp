#include "common/middleware/operate_log.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "common/global/settings.h"
#include "common/middleware/auth/claims.h"
#include "common/middleware/middleware.h"
#include "common/models/operate_log_info.h"
#include "common/storage/storage.h"
#include "platform/http/after_answer.h"
#include "platform/http/context.h"
#include "platform/http/response.h"
#include "platform/json/record.h"
#include "platform/json/time.h"
#include "platform/log/log.h"
#include "platform/log/simple.h"
#include "platform/sql/database.h"
#include "platform/sql/row_writer.h"

namespace common::middleware {

namespace rec = platform::record;

namespace {

// Column widths of "operate_logs".
constexpr size_t kRoleChars = 128, kIpChars = 128, kUrlChars = 1024;

using common::models::OperateLogInfo;

void insert_failed(const platform::sql::Error& e) {
  platform::log::simple::Error("[Error]AddOperateLogToDB INSERT sqlStr err=" + e.message);
}

// Through the server's writer when there is one (many rows per statement),
// else here and now.
void AddOperateLogToDB(const global::Runtime& runtime, const std::shared_ptr<platform::sql::Database>& db,
                       const platform::log::Logger& log, OperateLogInfo& row) {
  if (!db) return platform::log::simple::Error("GetOrm error, db connect not exist");
  if (auto rows = runtime.GetOperateLogRows()) return rows->Add(db, std::move(row));
  if (auto r = db->Create(OperateLogInfo::kTable, row, log); !r) insert_failed(r.error());
}

// The queued record, with its values as of the chain's return.
boost::json::object OperLogRecord(const Context& c, const std::string& ip, int status, const std::string& uri,
                                  std::chrono::nanoseconds latency, const std::string& body, const std::string& result,
                                  int64_t code) {
  const int64_t user_id = GetUserId(c);
  return boost::json::object{
      {"_fullPath", c.FullPath()},
      {"operUrl", uri},
      {"operIp", ip},
      {"operLocation", ""},
      {"operName", GetUserName(c)},
      {"requestMethod", c.Method()},
      {"operParam", body},
      {"operTime", rec::Time::now().to_rfc3339()},
      {"jsonResult", result},
      {"latencyTime", DurationText(latency)},
      {"statusCode", status},
      {"userAgent", c.GetHeader("User-Agent")},
      {"createBy", user_id},
      {"updateBy", user_id},
      {"status", code == 200 ? "1" : "2"},
  };
}

void SetDBOperLog(global::Runtime& runtime, const std::string& host, const platform::log::Logger& log,
                  boost::json::object record) {
  auto queue = common::storage::LogQueue(runtime, host);
  auto sent =
      queue->Append({.id = "", .stream = std::string(common::storage::kOperateLogQueue), .values = std::move(record)});
  if (!sent) log.Error("Append message error, " + sent.error().text);
}

// Each record is written after its answer. A request that arrives after
// another's answer has left writes its record after that one's, so a
// client that waits for one answer before its next request finds its rows
// (numbered by the database as they come) in its order; requests that
// overlap write side by side, so a slow insert holds up only the requests
// that came after it. A record is pending from its chain's return (before
// its answer leaves) until it is written or dropped.
//
// A write whose turn has not come waits as a value, not on a thread: the
// thread that writes the record in its way writes it next. Under a flood
// the passed requests come faster than the database takes their rows, and
// workers waiting for their turn would leave none to answer the requests.
// One order per operation-log step: the requests it sees are the ones whose
// rows it orders.
class RecordOrder {
 public:
  using Write = std::function<void()>;

  // The last record made pending so far: a request arriving now comes after it.
  std::uint64_t Last() {
    std::lock_guard lock(mu_);
    return last_;
  }
  std::uint64_t Add() {
    std::lock_guard lock(mu_);
    pending_.insert(++last_);
    return last_;
  }
  // Runs `write` once no record up to `upto` is pending: here and now when
  // none is, else on the thread that ends the last of them.
  void When(std::uint64_t upto, Write write) {
    {
      std::unique_lock lock(mu_);
      // Past kMaxParked the worker waits for room as it used to wait for its
      // turn: a flood that outruns the database is slowed, never held in
      // memory without end. The first pending record's write never parks, so
      // room always comes.
      room_.wait(lock, [&] { return clear_upto(upto) || parked_.size() < kMaxParked; });
      if (!clear_upto(upto)) {
        parked_.emplace(upto, std::move(write));
        return;
      }
    }
    // Moved in: a braced list would copy the write and all it holds.
    std::vector<Write> now;
    now.push_back(std::move(write));
    run(std::move(now));
  }
  void Done(std::uint64_t record) {
    std::vector<Write> ready;
    {
      std::lock_guard lock(mu_);
      pending_.erase(record);
      const std::uint64_t first = pending_.empty() ? UINT64_MAX : *pending_.begin();
      auto it = parked_.begin();
      for (; it != parked_.end() && it->first < first; ++it) ready.push_back(std::move(it->second));
      parked_.erase(parked_.begin(), it);
    }
    room_.notify_all();
    run(std::move(ready));
  }

 private:
  bool clear_upto(std::uint64_t upto) const { return pending_.empty() || *pending_.begin() > upto; }

  // A write ends its record, which may free the next ones: those join the
  // run under way on this thread instead of nesting in it.
  static void run(std::vector<Write> ready) {
    thread_local std::vector<Write>* under_way = nullptr;
    if (under_way) {
      for (auto& w : ready) under_way->push_back(std::move(w));
      return;
    }
    // Taken in turn by index: the writes that join while one runs go on the end.
    std::vector<Write> queue = std::move(ready);
    under_way = &queue;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      Write w = std::move(queue[i]);
      try {
        w();
      } catch (const std::exception& e) {
        platform::log::simple::Error(std::string("operation record not written: ") + e.what());
      } catch (...) {
        platform::log::simple::Error("operation record not written");
      }
    }
    under_way = nullptr;
  }

  static constexpr std::size_t kMaxParked = 1024;

  std::mutex mu_;
  std::condition_variable room_;
  std::uint64_t last_ = 0;
  std::set<std::uint64_t> pending_;
  std::multimap<std::uint64_t, Write> parked_;  // by the last record each waits for
};

// One request's place in that order; a record never written (its request's
// work dropped) stops being pending when its turn goes.
class RecordTurn {
 public:
  RecordTurn(std::shared_ptr<RecordOrder> order, std::uint64_t after)
      : order_(std::move(order)), after_(after), record_(order_->Add()) {}
  ~RecordTurn() { Pass(); }
  RecordTurn(const RecordTurn&) = delete;
  RecordTurn& operator=(const RecordTurn&) = delete;
  void When(RecordOrder::Write write) { order_->When(after_, std::move(write)); }
  void Pass() {
    if (passed_) return;
    passed_ = true;
    order_->Done(record_);
  }

 private:
  // A write may outlive the step's chain (a stopped engine's last rows).
  std::shared_ptr<RecordOrder> order_;
  std::uint64_t after_, record_;
  bool passed_ = false;
};

}  // namespace

std::shared_ptr<platform::sql::RowWriter> NewOperateLogRows() {
  using platform::sql::RowWriter;
  auto options = RowWriter::OptionsFor<OperateLogInfo>(std::string(OperateLogInfo::kTable));
  // An outage of the console database is one line: its rows wait.
  RowWriter::Reports reports{
      .failed = insert_failed, .unreachable = insert_failed, .dropped = [options](std::size_t n) {
        platform::log::simple::Error(RowWriter::DroppedText(options, n));
      }};
  return std::make_shared<RowWriter>(std::move(options), std::move(reports));
}

namespace {

void log_request(global::Runtime& runtime, const std::shared_ptr<RecordOrder>& order, Context& c) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t reached = rec::Time::now().unix_seconds();
  const std::uint64_t after = order->Last();
  const std::string& m = c.Method();
  const bool with_body = m == "GET" || m == "PUT" || m == "POST" || m == "DELETE";
  c.Next();

  // The matched route decides, never the query or a path value: the login,
  // logout and login-log routes stay out; a path without a route is recorded.
  const std::string& route = c.FullPath();
  if (route.find("logout") != std::string::npos || route.find("login") != std::string::npos) return;
  if (m == "OPTIONS") return;

  // Of an envelope answer the record keeps the start of its text (the
  // stored envelope's text, which a page written as it came never holds
  // as a document): the whole of a large answer would be copied twice more.
  const auto* code_value = c.Get<int>(platform::http::response::kStatusKey);
  std::string result;
  if (code_value || c.Get<boost::json::value>(platform::http::response::kResultKey))
    result = rec::cut_to_bytes(c.GetResponse().body, kMaxRecordedBytes);
  const int64_t code = code_value ? *code_value : 0;
  const auto latency = std::chrono::steady_clock::now() - start;
  const int status = c.StatusCode();
  const std::string ip = GetClientIP(c);
  const std::string uri = MaskUri(c.RequestURI());
  const std::string body = with_body ? RecordedBody(c.Body(), c.ContentType()) : std::string();
  const std::string user = GetUserName(c);

  // The line's own fields are made only when the level keeps the line.
  if (c.Log().Enabled(platform::log::Level::kInfo))
    c.Log()
        .With("operateRole", user)
        .With("statusCode", std::to_string(status))
        .With("latencyTime", DurationText(latency))
        .With("clientIP", ip)
        .With("uri", uri)
        .With("content", body)
        .Info("");

  OperateLogInfo row{.OperateRole = CutToChars(user, kRoleChars),
                     .OperateIP = CutToChars(ip, kIpChars),
                     .ReqUrl = CutToChars(uri, kUrlChars),
                     .OperateTime = reached,
                     .StatusCode = status,
                     .Content = body};
  std::optional<boost::json::object> record;
  if (runtime.SettingsInForce()->Logger.EnabledDB && status != 404)
    record = OperLogRecord(c, ip, status, uri, latency, body, result, code);
  // The insert and the queue wait until the answer has left: the client
  // does not pay for them. The record is pending before the answer leaves;
  // its write may run after the request is gone, so it keeps what it uses.
  platform::http::AfterAnswer(c, [&runtime, turn = std::make_shared<RecordTurn>(order, after), row = std::move(row),
                                  record = std::move(record)](const Context& done) mutable {
    const auto* db = done.Get<std::shared_ptr<platform::sql::Database>>(kDbKey);
    turn->When([&runtime, turn, row = std::move(row), record = std::move(record), db = db ? *db : nullptr,
                host = std::string(done.Host()), log = done.Log()]() mutable {
      if (record) SetDBOperLog(runtime, host, log, std::move(*record));
      AddOperateLogToDB(runtime, db, log, row);
      turn->Pass();
    });
  });
}

}  // namespace

Handler LoggerToFile(global::Runtime& runtime) {
  return Handler{"LoggerToFile",
                 [&runtime, order = std::make_shared<RecordOrder>()](Context& c) { log_request(runtime, order, c); }};
}

}  // namespace common::middleware
