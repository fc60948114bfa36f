/*
 * Turns a figure, a spread and a day into one aggregation over the event log, and its result into
 * a number or a list of rows. A public count names its figure and calls CountAll or
 * CountPerServer; both go through RunCount, which makes the day's window, has CountPipeline build
 * the stages and feeds each result document to the caller's visitor. A failure comes back as text,
 * and the caller then drops whatever it had read. Nothing is kept here between calls: what one
 * count learns about an unreachable server travels in the GameDb passed in.
 */
#include "app/admin/game/dao/dashboard_count.h"

#include <chrono>
#include <optional>

#include "app/admin/game/conf/game_conf.h"
#include "app/admin/game/dao/clients.h"
#include "app/admin/game/dao/records.h"
#include "common/service/error.h"
#include "platform/log/log.h"
#include "util/date.h"

namespace app::admin::game::dao {

namespace {

using platform::mongo::Document;
using records::TempDailyNum;

// The limit of one count, not of a unit of work: four counts in a row may take close to 12 seconds
// while each still answers in time.
constexpr std::chrono::seconds kCountLimit{3};
constexpr std::string_view kEventLog = "local_logs";
// Servers the game keeps for its own use, whose events are never counted.
constexpr int32_t kExcludedServers[] = {16382, 16383};

// Values of EventName in the parsed message. Creating a role counts as activity just as a login
// does, so kCreate serves both new and active users.
constexpr std::string_view kCreate = "rolecreate";
constexpr std::string_view kLogin = "rolelogin";
constexpr std::string_view kPay = "payorder";

// The name that a count's lines carry. The per-server counts of users share
// the lines of their all-server twins; only revenue has its own.
std::string_view LabelOf(Figure figure, Spread spread) {
  // There is no default case, so a compiler can warn when a new Figure is not handled; the empty
  // label after the switch is only for a value outside the enum.
  switch (figure) {
    case Figure::kNewUsers:
      return "CountTodayNewUserNum";
    case Figure::kActiveUsers:
      return "CountTodayActiveUserNum";
    case Figure::kRechargeUsers:
      return "CountTodayRechargeUserNum";
    case Figure::kRecharge:
      return spread == Spread::kAllServers ? "CountTodayRechargeTotalNum" : "CountTodayRechargeTotalNumByServerID";
  }
  return "";
}

// The dotted path reaches into the Parsed field that the $addFields stage adds, so this condition
// works only in a stage after it.
Document Equals(std::string_view value) {
  Document d;
  d.Text("Parsed.EventName", value);
  return d;
}

// The condition on the event's name alone. For active users the two spreads word it differently,
// $or over two equalities or one $in, but both select the same events, so the spreads differ in
// their grouping and not in their input.
Document EventCondition(Figure figure, Spread spread) {
  switch (figure) {
    case Figure::kNewUsers:
      return Equals(kCreate);
    case Figure::kActiveUsers: {
      Document d;
      if (spread == Spread::kAllServers) {
        Document either;
        // Arrays are written as documents keyed by index, so the alternatives must be keyed "0",
        // "1" without a gap.
        either.Doc("0", Equals(kLogin)).Doc("1", Equals(kCreate));
        d.Array("$or", either);
      } else {
        Document in;
        in.Array("$in", TextList({kLogin, kCreate}));
        d.Doc("Parsed.EventName", in);
      }
      return d;
    }
    case Figure::kRechargeUsers:
    case Figure::kRecharge:
      return Equals(kPay);
  }
  return {};
}

// {"Parsed": {"$function": {"body": ..., "args": ["$message"], "lang": "js"}}}
Document ParsedField() {
  // "$message" is a field path: the database replaces it with each event's own text and passes
  // that as the function's one argument. The database must allow server-side JavaScript for this
  // stage to run.
  Document args;
  args.Text("0", "$message");
  Document function;
  function.Text("body", kParseMessage).Array("args", args).Text("lang", "js");
  Document parsed;
  parsed.Doc("$function", function);
  Document fields;
  fields.Doc("Parsed", parsed);
  return fields;
}

// Adds the day and the server exclusion to the event condition; keys side by side in a $match must
// all hold. The range compares numbers with numbers only, so an event whose timestamp is missing
// or is text drops out, as does one whose message did not parse.
Document MatchOf(Figure figure, Spread spread, const DayWindow& window) {
  Document match = EventCondition(figure, spread);
  Document when;
  when.Int64("$gte", window.start).Int64("$lt", window.end);
  match.Doc("Parsed.ArgMap.timestamp", when);
  Document excluded;
  // The bound is the length of kExcludedServers and has to change with it.
  for (int i = 0; i < 2; ++i) excluded.Int32(std::to_string(i), kExcludedServers[i]);
  Document servers;
  servers.Array("$nin", excluded);
  match.Doc("Parsed.ArgMap.serverid", servers);
  return match;
}

// The leading "$" makes these expressions that read a field; the $match conditions name the same
// paths without it.
constexpr std::string_view kServer = "$Parsed.ArgMap.serverid";
constexpr std::string_view kUser = "$Parsed.ArgMap.userid";
constexpr std::string_view kAmount = "$Parsed.ArgMap.amount";

// Stages keyed "0", "1", ... as they are added.
class Pipeline {
 public:
  Pipeline& Add(std::string_view op, const Document& body) {
    Document stage;
    stage.Doc(op, body);
    return Add(stage);
  }
  // $count takes the output field's name as plain text and not a document, hence a method beside
  // Add. It emits no document at all when nothing reaches it.
  Pipeline& Count(std::string_view into) {
    Document stage;
    stage.Text("$count", into);
    return Add(stage);
  }
  // Moves the stages out while the numbering stays where it was, so this is the last call on a
  // Pipeline.
  Document Take() { return std::move(stages_); }

 private:
  // Both public methods end here, so the keys follow the order of the calls, which is the order in
  // which the database runs the stages.
  Pipeline& Add(const Document& stage) {
    stages_.Doc(std::to_string(n_++), stage);
    return *this;
  }
  Document stages_;
  int n_ = 0;
};

Document Operator(std::string_view op, std::string_view operand) {
  Document d;
  d.Text(op, operand);
  return d;
}

// {"_id": "$Parsed.ArgMap.serverid", <key>: {<op>: <field>}}
Document GroupByServer(std::string_view key, std::string_view op, std::string_view field) {
  Document group;
  group.Text("_id", kServer).Doc(key, Operator(op, field));
  return group;
}

// {"serverid": "$_id", "number": <number>, "_id": 0}, the row of a per-server count.
Document ServerRow(const Document& number) {
  Document row;
  row.Text("serverid", "$_id").Doc("number", number).Int32("_id", 0);
  return row;
}

// Applied to a list built by $addToSet, this is the number of distinct users, however many events
// each of them has.
Document SizeOf(std::string_view list) { return Operator("$size", list); }

// The stages that follow the match, as the table of counts gives them.
void AddFigureStages(Figure figure, Spread spread, Pipeline& p) {
  const bool per_server = spread == Spread::kPerServer;
  switch (figure) {
    case Figure::kNewUsers:
      if (!per_server) {
        p.Count("total");
      } else {
        Document one;
        one.Int32("$sum", 1);
        Document group;
        group.Text("_id", kServer).Doc("number", one);
        Document row;
        // In a $project, 1 means "keep this field", so number stays the sum from the $group and
        // does not become 1. ServerRow takes a computed expression instead.
        row.Text("serverid", "$_id").Int32("number", 1).Int32("_id", 0);
        p.Add("$group", group).Add("$project", row);
      }
      return;
    case Figure::kActiveUsers:
      if (!per_server) {
        // Groups by user and server together, so a user active on two servers counts twice, which
        // keeps the total equal to the sum of the per-server counts.
        Document pair;
        pair.Text("userid", kUser).Text("serverid", kServer);
        Document group;
        group.Doc("_id", pair);
        p.Add("$group", group).Count("total");
      } else {
        p.Add("$group", GroupByServer("activeUsers", "$addToSet", kUser))
            .Add("$project", ServerRow(SizeOf("$activeUsers")));
      }
      return;
    case Figure::kRechargeUsers:
      if (!per_server) {
        // One group for all events, so a user who paid on two servers counts once here but once on
        // each server in the per-server rows; those may add up to more than this total.
        Document group;
        group.Null("_id").Doc("rechargeUsers", Operator("$addToSet", kUser));
        Document total;
        total.Doc("total", SizeOf("$rechargeUsers"));
        p.Add("$group", group).Add("$project", total);
      } else {
        p.Add("$group", GroupByServer("rechargeUsers", "$addToSet", kUser))
            .Add("$project", ServerRow(SizeOf("$rechargeUsers")));
      }
      return;
    case Figure::kRecharge:
      if (!per_server) {
        Document group;
        group.Null("_id").Doc("total", Operator("$sum", kAmount));
        p.Add("$group", group);
      } else {
        // Here the database divides the hundredths, and the result can have a fraction: 250 gives
        // 2.5. The all-server sum leaves the database undivided and is cut to whole units in
        // CountAll.
        Document operands;
        operands.Text("0", "$rechargeNum").Int32("1", 100);
        Document divide;
        divide.Array("$divide", operands);
        p.Add("$group", GroupByServer("rechargeNum", "$sum", kAmount)).Add("$project", ServerRow(divide));
      }
      return;
  }
}

// ------------------------------------------------------------ running

void LogFailure(const GameDb& db, std::string_view line) { db.log.Error(line); }

// Gives "<label> date:<date> <what> err:<error>", where `what` names the step that failed.
std::string Line(Figure figure, Spread spread, std::string_view date, std::string_view what, std::string_view error) {
  std::string line(LabelOf(figure, spread));
  line += " date:";
  line += date;
  line += ' ';
  line += what;
  line += " err:";
  line += error;
  return line;
}

constexpr std::string_view kNoClient = "no global MongoDB client";

// Runs the count's pipeline and hands each result document to `visit`. On
// failure the line is logged and returned; a failure after the first
// document logs the reader's error text alone.
std::optional<std::string> RunCount(const GameDb& global, Figure figure, Spread spread, std::string_view date,
                                    const platform::mongo::Client::Visitor& visit) {
  // Logs first, because the line is then moved into the return value. An empty optional from
  // RunCount means success.
  auto fail = [&](std::string line) {
    LogFailure(global, line);
    return std::optional<std::string>(std::move(line));
  };
  // The date and the client are checked before anything is sent, so a bad date is reported as such
  // even when there is no client either.
  auto window = DayWindowOf(date);
  if (!window) return fail(Line(figure, spread, date, "time.Parse", window.error().text));
  if (!global.client) return fail(Line(figure, spread, date, "Aggregate", kNoClient));
  // Documents reach `visit` as they are read, so a failure can follow some that were already
  // visited; both callers therefore discard their results when a failure comes back.
  auto r = Reader(global, kCountLimit).Aggregate(kEventLog, CountPipeline(figure, spread, *window), visit);
  if (r) return std::nullopt;
  // A failure before any document is the aggregate's own.
  return fail(r.error().started ? r.error().error.text : Line(figure, spread, date, "Aggregate", r.error().error.text));
}

// The all-server pipelines yield at most one document, which the visitor copies so that it can be
// decoded after the run.
DailyNum CountAll(const GameDb& global, Figure figure, std::string_view date) {
  std::optional<Document> first;
  auto failure = RunCount(global, figure, Spread::kAllServers, date, [&](const Document& doc) {
    if (!first) first = doc;
    return common::service::Result<>{};
  });
  if (failure) return {.value = 0, .failure = std::move(*failure)};
  // No document means that no event matched, since $count and $group emit nothing for empty input:
  // a true 0, with no failure set.
  if (!first) return {};
  auto total = ReadFigure(first->ToJson(), "total");
  if (!total) {
    std::string line = Line(figure, Spread::kAllServers, date, "Decode", total.error().text);
    LogFailure(global, line);
    return {.value = 0, .failure = std::move(line)};
  }
  // Amounts are in hundredths; the fraction of the whole day's sum is dropped.
  return {.value = figure == Figure::kRecharge ? *total / 100 : *total, .failure = {}};
}

DailyNums CountPerServer(const GameDb& global, Figure figure, std::string_view date) {
  DailyNums out;
  auto failure = RunCount(global, figure, Spread::kPerServer, date, [&](const Document& doc) {
    const auto row = doc.ToJson();
    auto server = ReadFigure(row, "serverid");
    auto number = ReadFigure(row, "number");
    // A row whose numbers do not fit is skipped, as any stored document that does not read.
    if (server && number) out.value.push_back(TempDailyNum{.ServerID = *server, .Number = *number});
    return common::service::Result<>{};
  });
  // Rows collected before the failure are dropped, so a caller gets a full list or an empty one
  // marked as failed.
  if (failure) return {.value = {}, .failure = std::move(*failure)};
  return out;
}

}  // namespace

// `var` makes `parsed` visible outside the try block. The check for null is needed because the
// text "null" is valid JSON and would otherwise come back as null.
const std::string_view kParseMessage =
    "function(message) {"
    " if (typeof message !== 'string') return {};"
    " try { var parsed = JSON.parse(message); } catch (e) { return {}; }"
    " return parsed === null ? {} : parsed;"
    " }";

// The end is found by asking for the next day's date text and parsing that, not by adding 86400
// seconds. On a 25-hour day end - start is thus 90000, and neighbouring windows meet without a gap
// or an overlap.
common::service::Result<DayWindow> DayWindowOf(std::string_view date) {
  return util::GetDateFromStr(date).and_then([](const util::Time& start) {
    return util::GetDateFromStr(util::GetDayText(start.unix_seconds(), 1)).transform([&](const util::Time& end) {
      return DayWindow{start.unix_seconds(), end.unix_seconds()};
    });
  });
}

// $addFields must come first, since the match and all later stages read Parsed.
Document CountPipeline(Figure figure, Spread spread, const DayWindow& window) {
  Pipeline p;
  p.Add("$addFields", ParsedField()).Add("$match", MatchOf(figure, spread, window));
  AddFigureStages(figure, spread, p);
  return p.Take();
}

// The public counts differ only in the Figure they pass; the helper they call settles the spread
// and with it the shape of the result.
DailyNum CountTodayNewUserNum(const GameDb& global, std::string_view date) {
  return CountAll(global, Figure::kNewUsers, date);
}
DailyNums CountTodayNewUserNumGroupByServerID(const GameDb& global, std::string_view date) {
  return CountPerServer(global, Figure::kNewUsers, date);
}
DailyNum CountTodayActiveUserNum(const GameDb& global, std::string_view date) {
  return CountAll(global, Figure::kActiveUsers, date);
}
DailyNums CountTodayActiveUserNumByServerID(const GameDb& global, std::string_view date) {
  return CountPerServer(global, Figure::kActiveUsers, date);
}
DailyNum CountTodayRechargeUserNum(const GameDb& global, std::string_view date) {
  return CountAll(global, Figure::kRechargeUsers, date);
}
DailyNums CountTodayRechargeUserNumByServerID(const GameDb& global, std::string_view date) {
  return CountPerServer(global, Figure::kRechargeUsers, date);
}
DailyNum CountTodayRechargeTotalNum(const GameDb& global, std::string_view date) {
  return CountAll(global, Figure::kRecharge, date);
}
DailyNums CountTodayRechargeTotalNumByServerID(const GameDb& global, std::string_view date) {
  return CountPerServer(global, Figure::kRecharge, date);
}

}  // namespace app::admin::game::dao
