/*
 * Turns page numbers into the offset and limit of a query and a column name into an order clause.
 * The scopes copy their arguments, so they may run after the request record is gone.
 */
#include "common/dto/pagination.h"

#include <limits>

namespace common::dto {

int64_t Pagination::GetPageIndex() {
  if (PageIndex < 1) PageIndex = 1;
  return PageIndex;
}

int64_t Pagination::GetPageSize() {
  if (PageSize < 1) PageSize = 10;
  return PageSize;
}

int64_t PageOffset(int64_t page_size, int64_t page_index) {
  int64_t offset = 0;
  int64_t pages_before = 0;
  // index − 1 and size × that may both leave the 64-bit range.
  if (__builtin_sub_overflow(page_index, int64_t{1}, &pages_before) ||
      __builtin_mul_overflow(page_size, pages_before, &offset)) {
    offset = (page_size < 0) != (pages_before < 0) ? 0 : std::numeric_limits<int64_t>::max();
  }
  // Index 3 with size 10 gives 10 × 2 = 20; index 0 gives −10, which is raised to 0.
  return offset < 0 ? 0 : offset;
}

platform::sql::Scope Paginate(int64_t page_size, int64_t page_index) {
  return [page_size, page_index](platform::sql::Query& q) {
    q.Offset(PageOffset(page_size, page_index)).Limit(page_size);
  };
}

platform::sql::Scope OrderDest(std::string column, bool desc) {
  return
      [column = std::move(column), desc](platform::sql::Query& q) { q.Order(q.Quote(column) + (desc ? " DESC" : "")); };
}

}  // namespace common::dto
