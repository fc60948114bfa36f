// What the stored-record steps give when the row is not there: refusals,
// each with its text, so that a boundary can tell them from faults.
#include <gtest/gtest.h>

#include "common/service/service.h"
#include "platform/sql/schema.h"
#include "scratch_db.h"

namespace {

namespace svc = common::service;
namespace sql = platform::sql;

// The key is auto-increment and no test inserts a row, so 41 is an id the table does not hold.
struct Note : common::models::Stored<Note>, common::models::ControlBy, common::models::ModelTime {
  int64_t NoteId = 0;
  std::string Text;
  static constexpr std::string_view kTable = "note";
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{BRANDEL_FIELD(Note, NoteId, {.flags = platform::record::kKey | platform::record::kAutoIncrement}),
                 BRANDEL_FIELD(Note, Text)},
      ControlBy::kFields, ModelTime::kFields);
};

class RecordsOn : public ::testing::TestWithParam<sql::Dialect> {
 protected:
  // Runs before each test and for each dialect, so a table dropped by one test is created anew for
  // the next. A failed migration ends the test here, before its body runs.
  void SetUp() override {
    scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam(), "records");
    ASSERT_TRUE(sql::AutoMigrate<Note>(scratch->db(), std::string(Note::kTable)));
  }
  svc::Records<Note> notes() { return svc::Records<Note>(scratch->db(), svc::UnsetLog()); }
  std::unique_ptr<testsupport::ScratchDatabase> scratch;
};

TEST_P(RecordsOn, AMissingRowIsARefusalWithItsText) {
  struct Case {
    std::string step;
    // One signature for all three steps: Get yields a Note, so its case maps the value away with
    // transform, which passes the error on unchanged.
    std::function<svc::Result<>(svc::Records<Note>&)> run;
    std::string_view text;
  } cases[] = {
      {"get", [](auto& r) { return r.Get(41).transform([](const Note&) {}); }, svc::kNotFound},
      {"update of an existing row", [](auto& r) { return r.UpdateExisting(41, [](Note& n) { n.Text = "x"; }); },
       svc::kNoUpdate},
      {"remove", [](auto& r) { return r.Remove({41}); }, svc::kNoDelete},
  };
  for (const auto& tc : cases) {
    auto records = notes();
    const svc::Result<> got = tc.run(records);
    // Must stop the test on success, because error() may only be read from a result that holds no
    // value.
    ASSERT_FALSE(got) << tc.step;
    EXPECT_TRUE(got.error().refused()) << tc.step;
    EXPECT_EQ(got.error().text, tc.text) << tc.step;
  }
}

TEST_P(RecordsOn, AFailedStatementIsAFault) {
  // Without the table the query itself fails, instead of finding no row. The same Get call must
  // then report a fault, not the refusal given for a missing row.
  scratch->Exec("DROP TABLE note");
  const svc::Result<Note> got = notes().Get(1);
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().refused()) << got.error().text;
}

INSTANTIATE_TEST_SUITE_P(Servers, RecordsOn, ::testing::Values(sql::Dialect::kMysql, sql::Dialect::kPostgres),
                         [](const auto& info) {
                           // Becomes part of the test's name, which must be unique and may hold
                           // only letters, digits and underscores.
                           return info.param == sql::Dialect::kMysql ? "MariaDB" : "PostgreSQL";
                         });

}  // namespace
