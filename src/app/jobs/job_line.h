// The job lines that the job core writes to standard output, each after
// the job time (local, "2026-12-16 10:00:00"):
//  - a listed line: the time and each item after one blank; a text item is
//    written as it is (so one that begins with a blank follows two), an
//    integer in decimal;
//  - a formatted line: the time directly followed by a text that brings its
//    own line end.
// Each line reaches standard output in one write, so lines of concurrent
// runs never mix.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace app::jobs {

std::string JobTime();

class LineItem {
 public:
  LineItem(std::string_view text) : text_(text) {}    // NOLINT: items are written inline
  LineItem(const std::string& text) : text_(text) {}  // NOLINT
  LineItem(const char* text) : text_(text) {}         // NOLINT
  template <std::integral I>
  LineItem(I number) : text_(std::to_string(number)) {}  // NOLINT
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void PrintJobLine(std::initializer_list<LineItem> items);
void PrintFormattedJobLine(std::string_view text);

// Writes `line` to standard output in one piece, after whatever the
// process's buffered output holds.
void WriteStdoutLine(std::string_view line);

}  // namespace app::jobs
