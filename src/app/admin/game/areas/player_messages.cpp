/*
 * Stores, lists and changes notices, mails and marquees in the tables of the pool "Shared". Each
 * method opens the pool itself and runs statements built by the table helpers. The notice calls
 * and mail sending turn a failure into false or an empty optional, so its cause is found only in
 * the log; mail listing and the marquee calls also return the error. Listing passes callbacks for
 * rows and texts that cannot be read, and the decode callback's result decides whether the record
 * stays in the list.
 */
#include "app/admin/game/areas/player_messages.h"

#include <ctime>
#include <string_view>

#include "app/admin/game/dao/table/tables.h"
#include "platform/log/simple.h"

namespace app::admin::game::areas {

namespace table = dao::table;
namespace log = platform::log::simple;
using records::GameNotice;
using records::MarqueeInfo;
using records::ServerMail;

namespace {}  // namespace

// ------------------------------------------------------------ notices

std::optional<std::vector<GameNotice>> GameNotices::List() const {
  auto db = OpenPool(pools_, kSharedPool);
  // OpenPool has already logged the failure, so no line is added here.
  if (!db) return std::nullopt;
  // A notice that names no servers reaches nobody: it is left out.
  const table::RowFaults faults{
      .scan = [](const std::string& error) { log::Error("[Error]scan game_notice err=" + error); },
      .decode =
          [](std::string_view name, const std::string& error) {
            log::Error("[Error]json.Unmarshal " + std::string(name) + " err=" + error);
            // False leaves out just this notice; the others are still listed.
            return false;
          }};
  auto notices =
      table::ReadRecords<GameNotice>(**db, table::SelectAll<GameNotice>(), faults, platform::sql::HandleLog());
  if (!notices) {
    log::Error("[Error]query game_notice err=" + notices.error().message);
    return std::nullopt;
  }
  return std::move(*notices);
}

bool GameNotices::Add(const GameNotice& notice) const {
  auto db = OpenPool(pools_, kSharedPool);
  if (!db) return false;
  if (auto done = (*db)->Exec(table::Insert(notice)); !done) {
    log::Error("[Error]AddGameNotice INSERT err=" + done.error().message);
    return false;
  }
  return true;
}

bool GameNotices::Remove(const std::vector<int64_t>& ids) const {
  auto db = OpenPool(pools_, kSharedPool);
  if (!db) return false;
  // Without ids the call ends before a statement is built, and false comes back with no log line.
  if (ids.empty()) return false;
  auto deleted = (*db)->Exec(table::DeleteNotices(ids));
  if (!deleted) {
    log::Error("[Error]delGameNotice DELETE err=" + deleted.error().message);
    return false;
  }
  // The number is that of rows deleted, not of ids given: for ids 1, 2 and 3 of which only 2
  // exists, it is 1.
  log::Print("成功删除 " + std::to_string(*deleted) + " 条记录");
  return true;
}

bool GameNotices::SetMarks(int64_t id, int64_t is_new, int64_t top, int64_t hot, int64_t status) const {
  auto db = OpenPool(pools_, kSharedPool);
  if (!db) return false;
  // The four marks are written together, so a caller that changes one must pass the present values
  // of the other three.
  if (auto done = (*db)->Exec(table::SetNoticeMarks(id, is_new, top, hot, status)); !done) {
    log::Error("[Error]UpdGameNoticeStatus UPDATE err=" + done.error().message);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ system mail

bool SystemMails::Send(const ServerMail& mail, const std::string& administrator) const {
  auto db = OpenPool(pools_, kSharedPool);
  if (!db) return false;
  // The mail passed in is const, so a copy takes the name; whatever Administrator it held is
  // replaced by the argument.
  ServerMail stored = mail;
  stored.Administrator = administrator;
  if (auto done = (*db)->Exec(table::Insert(stored)); !done) {
    log::Error("[Error]SendSystemMail INSERT err=" + done.error().message);
    return false;
  }
  return true;
}

Result<std::vector<ServerMail>> SystemMails::List() const {
  return OpenPool(pools_, kSharedPool).and_then([](const pools::GameDB& db) -> Result<std::vector<ServerMail>> {
    // A mail stays listed whatever its texts hold: an unreadable one shows empty.
    const table::RowFaults faults{.scan = [](const std::string& error) { log::Error("[Error]scan row err=" + error); },
                                  .decode =
                                      [](std::string_view name, const std::string& error) {
                                        log::Error("unmarshal " + std::string(name) + " failed: " + error);
                                        // True keeps the mail in the list, the opposite of the
                                        // choice made for notices and marquees.
                                        return true;
                                      }};
    auto mails = table::ReadRecords<ServerMail>(*db, table::SelectAll<ServerMail>(), faults, platform::sql::HandleLog(),
                                                {.json_required = true});
    if (!mails) {
      log::Error("[Error]scan system_mail err=" + mails.error().message);
      return Fault(mails.error().message);
    }
    return std::move(*mails);
  });
}

// ------------------------------------------------------------ marquees

Result<MarqueePage> Marquees::List(const records::SysGetMarqueeListReq& req, const platform::log::Logger& log) const {
  // The days are read first, so a time range that does not convert fails before a pool is opened.
  return table::CreatedBetweenDays(req.TimeRange).and_then([&](const table::CreatedBetween& range) {
    return OpenPool(pools_, kSharedPool, {&log}).and_then([&](const pools::GameDB& db) {
      auto count = table::CountEveryRow(*db, MarqueeInfo::kTable, log);
      // This only logs; the `and_then` below passes the error on and skips the select.
      if (!count) log.Error("[Error]ListSysMarquee COUNT err=" + count.error().text);
      // `all` counts the table without the time range: with 40 marquees of which 6 fall within the
      // days, the page holds at most 6 and the count is 40.
      return count.and_then([&](int64_t all) -> Result<MarqueePage> {
        const platform::sql::Statement select =
            table::Filter()
                .Between("CreateTime", range)
                .Page(table::SelectSql<MarqueeInfo>(), "MarqueeID", req.PageIndex, req.PageSize);
        const table::RowFaults faults{
            .scan = [&log](const std::string& error) { log.Error("[Error]scan sys_marquee err=" + error); },
            .decode =
                [&log](std::string_view name, const std::string& error) {
                  log.Error("[Error]Unmarshal " + std::string(name) + " err=" + error);
                  return false;
                }};
        auto marquees = table::ReadRecords<MarqueeInfo>(*db, select, faults, log);
        if (!marquees) {
          log.Error("[Error]ListSysMarquee SELECT err=" + marquees.error().message);
          return Fault(marquees.error().message);
        }
        return MarqueePage{std::move(*marquees), all};
      });
    });
  });
}

Result<> Marquees::Add(MarqueeInfo& marquee, const platform::log::Logger& log) const {
  return OpenPool(pools_, kSharedPool, {&log}).and_then([&](const pools::GameDB& db) -> Result<> {
    // Written into the caller's own object, replacing any CreateTime it held, and it stays there
    // even when the insert fails.
    marquee.CreateTime = static_cast<int64_t>(std::time(nullptr));
    if (auto done = db->Exec(table::Insert(marquee), log); !done) {
      log.Error("[Error]AddSysMarquee INSERT sqlStr err=" + done.error().message);
      return Fault(done.error().message);
    }
    return {};
  });
}

Result<std::set<int32_t>> Marquees::SetStatus(int64_t id, int64_t status, const platform::log::Logger& log) const {
  return OpenPool(pools_, kSharedPool, {&log}).and_then([&](const pools::GameDB& db) -> Result<std::set<int32_t>> {
    auto servers = table::MarqueeServers(*db, id, log);
    if (!servers) {
      log.Error("[Error]UpdSysMarquee SELECT err=" + servers.error().message);
      return Fault(servers.error().message);
    }
    // Tested between the select and the update, so a refusal comes before anything is written.
    if (servers->empty()) return Refused("该跑马灯服务器配置异常");
    if (auto done = db->Exec(table::SetMarqueeStatus(id, status), log); !done) {
      log.Error("[Error]UpdSysMarquee UPDATE sqlStr err=" + done.error().message);
      return Fault(done.error().message);
    }
    return std::move(*servers);
  });
}

}  // namespace app::admin::game::areas
