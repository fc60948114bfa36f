// Paging of list requests and the plain query scopes.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/json/record.h"
#include "platform/sql/query.h"

namespace common::dto {

// Embedded in every list request; the paging never becomes a condition.
struct Pagination {
  int64_t PageIndex = 0;
  int64_t PageSize = 0;

  // PageIndex, first raised to 1 in the record when below 1.
  int64_t GetPageIndex();
  // PageSize, first replaced by 10 in the record when below 1 (no upper bound).
  int64_t GetPageSize();

  static constexpr auto kFields = std::tuple{
      platform::record::field(&Pagination::PageIndex, "PageIndex", {.json = "pageIndex", .search = "-"}),
      platform::record::field(&Pagination::PageSize, "PageSize", {.json = "pageSize", .search = "-"}),
  };
};

// Offset size × (index − 1), at least 0, limit size. The offset saturates
// instead of overflowing: a huge page index reads past the end (an empty
// page), never wraps round to the first page.
platform::sql::Scope Paginate(int64_t page_size, int64_t page_index);
// The offset Paginate sets, for statements written by hand.
int64_t PageOffset(int64_t page_size, int64_t page_index);

// Orders by the column `column` of the query (quoted), descending when `desc`.
platform::sql::Scope OrderDest(std::string column, bool desc);

}  // namespace common::dto
