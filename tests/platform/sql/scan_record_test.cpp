// The strict row read: a row whose values do not fit its record is refused
// with the column named, where the lenient read would make zeros of them.
#include <gtest/gtest.h>

#include <optional>

#include "platform/sql/record_sql.h"

namespace {

using platform::record::field;
using platform::sql::Row;
using platform::sql::Time;

// A row of texts; nullopt is NULL.
class TextRow final : public Row {
 public:
  explicit TextRow(std::vector<std::optional<std::string>> cells) : cells_(std::move(cells)) {}
  std::size_t size() const override { return cells_.size(); }
  // Has to be asked before a cell is read: the getters below dereference the optional unchecked,
  // which is undefined for NULL.
  bool IsNull(std::size_t i) const override { return !cells_[i]; }
  // std::stoll stops at the first character that does not fit, so this gives 1 for "1.5". The
  // "invalid syntax" expected for that text below cannot come from this getter.
  int64_t Int(std::size_t i) const override { return std::stoll(*cells_[i]); }
  // std::stoull accepts a minus sign and wraps, so "-1" would read as 18446744073709551615 instead
  // of being refused.
  uint64_t Uint(std::size_t i) const override { return std::stoull(*cells_[i]); }
  double Double(std::size_t i) const override { return std::stod(*cells_[i]); }
  std::string Text(std::size_t i) const override { return *cells_[i]; }
  // Ignores the index, as neither record in these tests has a time field.
  Time TimeAt(std::size_t) const override { return {}; }

 private:
  std::vector<std::optional<std::string>> cells_;
};

// Covers the kinds of value the strict read has to judge: unsigned 64-bit, signed 32-bit, text and
// an optional. Only the optional may take NULL.
struct Code {
  uint64_t CodeUID = 0;
  int32_t CodeGroup = 0;
  std::string Code;
  std::optional<int64_t> Note;
  static constexpr auto kFields = std::tuple{
      field(&Code::CodeUID, "CodeUID", {.column = "CodeUID"}),
      field(&Code::CodeGroup, "CodeGroup", {.column = "CodeGroup"}),
      field(&Code::Code, "Code", {.column = "Code"}),
      field(&Code::Note, "Note", {.column = "Note"}),
  };
};

TEST(ScanRecord, ReadsWhatFitsAndNamesTheColumnOfWhatDoesNot) {
  struct Case {
    std::vector<std::optional<std::string>> cells;
    std::string error;  // empty: read
  } cases[] = {
      {{"18446744073709551615", "-2147483648", "c", std::nullopt}, ""},
      {{"1", "2", "", "-9"}, ""},
      {{"1", std::nullopt, "c", "1"},
       "Scan error on column index 1, name \"CodeGroup\": converting NULL to a value is unsupported"},
      {{"1", "2", std::nullopt, "1"},
       "Scan error on column index 2, name \"Code\": converting NULL to a value is unsupported"},
      {{"18446744073709551616", "2", "c", "1"},
       "Scan error on column index 0, name \"CodeUID\": value "
       "18446744073709551616 out of range"},
      {{"-1", "2", "c", "1"},
       "Scan error on column index 0, name \"CodeUID\": converting \"-1\" to an integer: "
       "invalid syntax"},
      {{"1", "2147483648", "c", "1"},
       "Scan error on column index 1, name \"CodeGroup\": value 2147483648 out of range"},
      {{"1", "1.5", "c", "1"},
       "Scan error on column index 1, name \"CodeGroup\": converting \"1.5\" to an integer: "
       "invalid syntax"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so nothing read by an earlier case carries over.
    Code out;
    auto r = platform::sql::ScanRecord(TextRow(c.cells), out);
    // Success is turned into an empty text, so one comparison covers both outcomes.
    EXPECT_EQ(r ? std::string() : r.error().text, c.error);
  }
  // The cases above compare errors only, so the extremes are read back here. 2^64 - 1 and -2^31
  // are the last values that fit; 18446744073709551616 is one too many for CodeUID, as 2147483648
  // is for CodeGroup.
  Code max;
  ASSERT_TRUE(platform::sql::ScanRecord(TextRow({"18446744073709551615", "-2147483648", "c", std::nullopt}), max));
  EXPECT_EQ(max.CodeUID, 18446744073709551615u);
  EXPECT_EQ(max.CodeGroup, -2147483648);
  EXPECT_FALSE(max.Note.has_value());
}

// A JSON-text column of any type between plain ones, as the game's tables
// keep lists.
struct Mail {
  int64_t MailID = 0;
  std::vector<int32_t> ServerIds;
  std::string Sender;
  // ServerIds is stored as ServerID, and errors name the column, not the member. Sender carries
  // the JSON flag although it is a string, so its text is handed back rather than read into the
  // record.
  static constexpr auto kFields = std::tuple{
      field(&Mail::MailID, "MailID", {.column = "MailID", .flags = platform::record::kKey}),
      field(&Mail::ServerIds, "ServerIds", {.column = "ServerID", .flags = platform::record::kJsonText}),
      field(&Mail::Sender, "Sender", {.column = "Sender", .flags = platform::record::kJsonText}),
  };
};

TEST(ScanRecord, JsonTextColumnsAreCountedAndHandedBackAsTexts) {
  // JSON columns keep their declared place in the list, which makes a name's position here the
  // index of its cell in the row.
  EXPECT_EQ(platform::sql::StoredColumnsOf<Mail>().names, (std::vector<std::string>{"MailID", "ServerID", "Sender"}));
  EXPECT_EQ(platform::sql::StoredColumnsOf<Mail>().key, "MailID");
  struct Case {
    std::vector<std::optional<std::string>> cells;
    // Decides what NULL means in a JSON column: when false it comes back as an empty text, when
    // true the row is refused.
    bool json_required;
    std::string error;  // empty: read
    std::vector<std::string> texts;
  } cases[] = {
      {{"7", "[1,2]", "\"a\""}, false, "", {"[1,2]", "\"a\""}},
      {{"7", std::nullopt, "x"}, false, "", {"", "x"}},
      {{"7", std::nullopt, "x"},
       true,
       "Scan error on column index 1, name \"ServerID\": converting NULL to a value is unsupported",
       {}},
      {{"x", "[]", "[]"},
       false,
       "Scan error on column index 0, name \"MailID\": converting \"x\" to an integer: invalid syntax",
       {}},
  };
  for (const auto& c : cases) {
    Mail out;
    auto r = platform::sql::ScanRecord(TextRow(c.cells), out, {.json_required = c.json_required});
    EXPECT_EQ(r ? std::string() : r.error().text, c.error);
    if (r) {
      // One text per JSON column, in column order. The bare x passes although it is not valid
      // JSON, because the scan does not parse these texts.
      EXPECT_EQ(*r, c.texts);
      // Holds for each case that reads, since their first cell is "7"; a new successful case must
      // keep that.
      EXPECT_EQ(out.MailID, 7);
      EXPECT_TRUE(out.ServerIds.empty()) << "JSON texts are not decoded by the scan";
    }
  }
}

}  // namespace
