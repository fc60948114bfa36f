/*
 * Checks how paging fields become an offset and a limit, and how sort columns become quoted ORDER
 * BY terms. The helpers return functions that are then applied to a query, so the results are read
 * back from that query.
 */
#include "common/dto/pagination.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace common::dto;
namespace sql = platform::sql;

TEST(Pagination, DefaultsRepairTheRecord) {
  struct Case {
    int64_t index, size, want_index, want_size;
  };
  for (auto c : {Case{0, 0, 1, 10}, Case{-3, -1, 1, 10}, Case{3, 20, 3, 20}, Case{1, 1000000, 1, 1000000}}) {
    Pagination p{c.index, c.size};
    EXPECT_EQ(p.GetPageIndex(), c.want_index);
    EXPECT_EQ(p.GetPageSize(), c.want_size);
    // The getters write the repaired value back into the record, so the fields are read after the
    // calls above.
    EXPECT_EQ(p.PageIndex, c.want_index);
    EXPECT_EQ(p.PageSize, c.want_size);
  }
}

TEST(Paginate, OffsetAndLimit) {
  struct Case {
    int64_t size, index, offset, limit;
  };
  const int64_t max = std::numeric_limits<int64_t>::max();
  // The offset is size * (index - 1), so 20 and 3 give 40; index 0 gives 0, not -10.
  for (auto c : {Case{20, 3, 40, 20}, Case{10, 1, 0, 10}, Case{10, 0, 0, 10},
                 // A huge page index reads past the end instead of wrapping to page 1.
                 Case{10, max, max, 10}, Case{max, 3, max, max}, Case{1 << 20, int64_t{1} << 50, max, 1 << 20}}) {
    sql::Query q(sql::Dialect::kMysql);
    Paginate(c.size, c.index)(q);
    EXPECT_EQ(q.offset(), c.offset) << c.size << " x " << c.index;
    EXPECT_EQ(q.limit(), c.limit);
  }
}

TEST(OrderDest, QuotesTheColumn) {
  sql::Query q(sql::Dialect::kPostgres);
  q.SetTable("sys_menu");
  OrderDest("sort", false)(q);
  OrderDest("menu_id", true)(q);
  EXPECT_EQ(q.SelectSql({"menu_id"}).sql,
            "SELECT \"sys_menu\".\"menu_id\" FROM \"sys_menu\" ORDER BY \"sort\",\"menu_id\" DESC");
}

}  // namespace
