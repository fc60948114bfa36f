/*
 * Checks GetRoleLog against documents in transit_logs whose message field holds JSON text. Each
 * test starts from the same six documents and asks for a role, a time range and a page. The
 * expectations tell two stages apart: a loose match on the stored text, which the total counts,
 * and a stricter one on the parsed ArgMap, which decides the entries returned. The tests of
 * unreadable messages add one more document before the call.
 */
#include "app/admin/game/dao/global_account_dao.h"
#include "game_mongo.h"
#include "platform/json/json.h"

namespace app::admin::game::dao {
namespace {

using platform::mongo::Document;

Document LogLine(int64_t at, const std::string& message) {
  Document d;
  d.Int64("@timestamp", at).Text("message", message);
  return d;
}

// The timestamp is passed as text so that a caller can choose its JSON form, such as 2000.0. The
// extra text lands inside the single item, right after ItemType, so it must begin with a comma.
std::string Item(int64_t role, const std::string& timestamp, const std::string& extra = "") {
  return R"({"EventName":"itemchange","ArgMap":{"roleid":)" + std::to_string(role) + R"(,"timestamp":)" + timestamp +
         R"(,"userid":99,"from":{"Type":1,"From":2,"TargetID":3,"TargetNum":4},"items":[{"UniqueID":5,"ItemID":6,"ItemCount":7,"ItemType":8)" +
         extra + "}]}}";
}

class RoleLog : public GameMongo {
 protected:
  void SetUp() override {
    GameMongo::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is checked here
    // before the state is used.
    if (HasFatalFailure()) return;
    Insert(state.GameConf.GlobalDb, "transit_logs",
           {
               LogLine(4, Item(12, "5000")),
               LogLine(3, Item(12, "1000")),
               LogLine(2, Item(12, "2000.0", R"(,"TagType":"gift")")),
               LogLine(1, Item(123, "1500")),
               LogLine(5, R"({"EventName":"x","roleid":12,"ArgMap":5})"),
               LogLine(6, Item(13, "1000")),
           });
  }

  std::string ListJson(const globalAccountDao::RoleLogPage& page) {
    return platform::json::serialize(platform::record::to_json(page.list));
  }
};

TEST_F(RoleLog, EntriesOfTheRoleInTheRangeNewestFirstWithTheFilterTotal) {
  auto page = globalAccountDao::GetRoleLog(CurrentGlobal(), 12, 0, 3000, 1);
  ASSERT_TRUE(page) << page.error().text;
  // Three lines of role 12, the one of role 123, whose digits begin the same way, and the one with
  // roleid outside ArgMap. The time range does not lower this total.
  EXPECT_EQ(page->total, 5);
  // The line's @timestamp sets the order, 3 before 2, not the timestamp in ArgMap, which would put
  // 2000 first. The stored 2000.0 comes back as 2000.
  EXPECT_EQ(
      ListJson(*page),
      R"([{"argmap":{"from":{"Type":1,"From":2,"TargetID":3,"TargetNum":4},"items":[{"UniqueID":5,"ItemID":6,"ItemCount":7,"ItemType":8}],"roleid":12,"timestamp":1000,"userid":99}},)"
      R"({"argmap":{"from":{"Type":1,"From":2,"TargetID":3,"TargetNum":4},"items":[{"UniqueID":5,"ItemID":6,"ItemCount":7,"ItemType":8,"TagType":"gift"}],"roleid":12,"timestamp":2000,"userid":99}}])");
}

TEST_F(RoleLog, TheRangeIsInclusiveAndMayLeaveNothing) {
  struct Case {
    int64_t start, end;
    size_t entries;
  } cases[] = {{1000, 1000, 1}, {1000, 5000, 3}, {10, 20, 0}, {6000, 0, 0}};
  for (const auto& c : cases) {
    auto page = globalAccountDao::GetRoleLog(CurrentGlobal(), 12, c.start, c.end, 1);
    ASSERT_TRUE(page) << page.error().text;
    EXPECT_EQ(page->list.size(), c.entries) << c.start << ".." << c.end;
    EXPECT_EQ(page->total, 5);
  }
}

TEST_F(RoleLog, APagePastTheEndIsEmptyAndAPageBelowOneFails) {
  auto past = globalAccountDao::GetRoleLog(CurrentGlobal(), 12, 0, 9000, 2);
  ASSERT_TRUE(past) << past.error().text;
  EXPECT_TRUE(past->list.empty());
  auto zero = globalAccountDao::GetRoleLog(CurrentGlobal(), 12, 0, 9000, 0);
  ASSERT_FALSE(zero);
  EXPECT_TRUE(zero.error().text.starts_with("GetRoleLog Find err: ")) << zero.error().text;
}

TEST_F(RoleLog, WithoutAGlobalClientTheLookUpFails) {
  state.globalClient = nullptr;
  EXPECT_FALSE(globalAccountDao::GetRoleLog(CurrentGlobal(), 12, 0, 9000, 1));
}

TEST_F(RoleLog, AMessageThatIsNotJsonEndsTheLookUp) {
  // The text breaks off after the role's number, so it still matches the role but cannot be
  // parsed. One such line fails the whole call, good entries included.
  Insert(state.GameConf.GlobalDb, "transit_logs", {LogLine(9, R"({"ArgMap":{"roleid":12,)")});
  auto page = globalAccountDao::GetRoleLog(CurrentGlobal(), 12, 0, 9000, 1);
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().text.starts_with("GetRoleLog Unmarshal message err: ")) << page.error().text;
}

TEST_F(RoleLog, AnArgMapOfWrongTypesEndsTheLookUp) {
  // Role and timestamp fit the request; the text in userid alone makes the conversion fail.
  Insert(state.GameConf.GlobalDb, "transit_logs",
         {LogLine(9, R"({"ArgMap":{"roleid":12,"timestamp":1000,"userid":"ninety-nine"}})")});
  auto page = globalAccountDao::GetRoleLog(CurrentGlobal(), 12, 0, 9000, 1);
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().text.starts_with("GetRoleLog Unmarshal to ArgMap struct err: ")) << page.error().text;
}

}  // namespace
}  // namespace app::admin::game::dao
