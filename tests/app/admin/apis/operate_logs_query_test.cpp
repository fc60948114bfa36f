// The operation-log query's select in each console dialect: only the
// filters that apply, every value bound, the mixed-case columns quoted.
#include <gtest/gtest.h>

#include "app/admin/service/operate_logs.h"
#include "common/models/operate_log_info.h"
#include "platform/sql/record_sql.h"

namespace {

using app::admin::service::OperateLogsQuery;
using common::dto::SysOperateLogInfoReq;
using platform::sql::Dialect;
using platform::sql::Value;

// Builds operation-log queries from request structs and compares the rendered SQL and the bound
// values with literals; nothing runs against a database. select_of gives the text with the
// dialect's own placeholders and params_of the values, so the two are checked apart and must agree
// in order. The paging arithmetic is probed on its own through offset().
std::string select_of(Dialect d, const SysOperateLogInfoReq& req) {
  const auto st = OperateLogsQuery(d, req).SelectSql(platform::sql::ShapeOf<common::models::OperateLogInfo>().columns);
  return platform::sql::RenderPlaceholders(st.sql, d, platform::sql::PlaceholderStyle::kNative);
}

// An empty column list will do, since the select text is dropped and only the bound values are
// read.
std::vector<Value> params_of(const SysOperateLogInfoReq& req) {
  return OperateLogsQuery(Dialect::kSqlServer, req).SelectSql({}).params;
}

// Names the columns in the order ShapeOf yields them, so adding or moving a model column changes
// this text.
constexpr const char* kColumns =
    R"(SELECT "operate_logs"."uid","operate_logs"."OperateRole","operate_logs"."OperateIP","operate_logs"."ReqUrl",)"
    R"("operate_logs"."OperateTime","operate_logs"."StatusCode","operate_logs"."Content" FROM "operate_logs")";

// Page 3 of 10 rows skips (3 - 1) * 10 = 20. The path filter is wrapped in % on both sides and its
// underscore goes through as it is.
TEST(OperateLogsQuery, SqlServerPagesTheOrderedFilteredRows) {
  const SysOperateLogInfoReq all{.PageIndex = 3,
                                 .PageSize = 10,
                                 .OperateRole = "admin",
                                 .ReqUrl = "ga_me",
                                 .OperateStartTime = 100,
                                 .OperateEndTime = 200};
  EXPECT_EQ(select_of(Dialect::kSqlServer, all),
            std::string(kColumns) +
                R"( WHERE "operate_logs"."OperateRole" = @p1 AND "operate_logs"."ReqUrl" LIKE @p2 AND )"
                R"("operate_logs"."OperateTime" >= @p3 AND "operate_logs"."OperateTime" <= @p4)"
                R"( ORDER BY "operate_logs"."OperateTime" DESC OFFSET 20 ROWS FETCH NEXT 10 ROWS ONLY)");
  // The values stand in the order of @p1 to @p4; a filter moved in the select must move here too.
  EXPECT_EQ(params_of(all),
            (std::vector<Value>{std::string("admin"), std::string("%ga_me%"), int64_t{100}, int64_t{200}}));
}

// The time range counts only when its start lies before its end: 200 to 200 and 300 to 200 both
// leave the WHERE out.
TEST(OperateLogsQuery, FiltersApplyOnlyWhenSet) {
  struct Case {
    SysOperateLogInfoReq req;
    std::string where;
  } cases[] = {
      {{.PageIndex = 1, .PageSize = 5}, ""},
      {{.PageIndex = 1, .PageSize = 5, .OperateStartTime = 200, .OperateEndTime = 200}, ""},
      {{.PageIndex = 1, .PageSize = 5, .OperateStartTime = 300, .OperateEndTime = 200}, ""},
      {{.PageIndex = 1, .PageSize = 5, .ReqUrl = "x"}, R"( WHERE "operate_logs"."ReqUrl" LIKE @p1)"},
      {{.PageIndex = 1, .PageSize = 5, .OperateRole = "r"}, R"( WHERE "operate_logs"."OperateRole" = @p1)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(select_of(Dialect::kSqlServer, c.req),
              std::string(kColumns) + c.where +
                  R"( ORDER BY "operate_logs"."OperateTime" DESC OFFSET 0 ROWS FETCH NEXT 5 ROWS ONLY)")
        << c.where;
}

// The offset is (index - 1) * size modulo 2^32, so index 0 with size 10 gives 4294967296 - 10 =
// 4294967286. The -1 for a missing offset cannot be mistaken for a wrapped one.
TEST(OperateLogsQuery, TheOffsetWrapsOnUnsigned32BitNumbers) {
  const auto offset = [](uint32_t index, uint32_t size) {
    return OperateLogsQuery(Dialect::kMysql, {.PageIndex = index, .PageSize = size}).offset().value_or(-1);
  };
  EXPECT_EQ(offset(1, 10), 0);
  EXPECT_EQ(offset(4, 25), 75);
  EXPECT_EQ(offset(0, 10), 4294967286);
  EXPECT_EQ(offset(0, 0), 0);
  EXPECT_EQ(offset(65537, 65536), 0);  // 65536 * 65536 wraps to 0
}

TEST(OperateLogsQuery, EachDialectQuotesTheMixedCaseColumns) {
  const SysOperateLogInfoReq req{.PageIndex = 2, .PageSize = 10, .OperateRole = "admin"};
  // Only the tail from " WHERE" on is compared, which leaves the column list out.
  EXPECT_EQ(select_of(Dialect::kMysql, req).substr(select_of(Dialect::kMysql, req).find(" WHERE")),
            " WHERE `operate_logs`.`OperateRole` = ? ORDER BY `operate_logs`.`OperateTime` DESC LIMIT 10 OFFSET 10");
  EXPECT_EQ(
      select_of(Dialect::kPostgres, req).substr(select_of(Dialect::kPostgres, req).find(" WHERE")),
      R"( WHERE "operate_logs"."OperateRole" = $1 ORDER BY "operate_logs"."OperateTime" DESC LIMIT 10 OFFSET 10)");
}

}  // namespace
