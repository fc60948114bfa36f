/*
 * Checks the two path matchers and the policy engine that uses such patterns, with a store kept in
 * memory. The matcher cases sit in a table giving a separate expectation for each matcher. The
 * engine tests fill the store, load it into the engine, and then ask for decisions or for the held
 * rules. Edits made through the engine are compared with the store's own rows, and a store
 * switched to failing shows what a bad reload leaves behind. The last test reloads in one thread
 * while others take copies of the rule set.
 */
#include "platform/policy/policy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using platform::policy::Engine;
using platform::policy::KeyMatch;
using platform::policy::KeyMatch2;
using platform::policy::Rule;

TEST(KeyMatch, PatternsMatchAsTheRoleCheckReadsThem) {
  struct Case {
    const char *path, *pattern;
    bool two, one;  // KeyMatch2, KeyMatch
  } cases[] = {
      {"/api/v1/roleMenuTreeselect/5", "/api/v1/roleMenuTreeselect/:roleId", true, false},
      {"/api/v1/roleMenuTreeselect/", "/api/v1/roleMenuTreeselect/:roleId", false, false},
      {"/api/v1/roleMenuTreeselect/5/6", "/api/v1/roleMenuTreeselect/:roleId", false, false},
      {"/api/v1/sys-user/", "/api/v1/sys-user/*", true, true},
      {"/api/v1/sys-user/5/6", "/api/v1/sys-user/*", true, true},
      {"/api/v1/sys-user", "/api/v1/sys-user/*", false, false},
      {"/api/v1/sys-user", "/api/v1/sys-user*", true, true},  // "r*": any number of "r"
      {"/api/v1/sys-user/5", "/api/v1/sys-user*", false, true},
      {"/api/v1/sys-user-data", "/api/v1/sys-user*", false, true},
      {"/api/v1/sys-user/7", "/api/v1/sys-user/:id", true, false},
      {"/api/v1/sys-user/7/x", "/api/v1/sys-user/:id/x", true, false},
      {"/a/b", "/a/b", true, true},
      {"/a/bc", "/a/b", false, false},
      // The rest of a key-match-2 pattern is a regular expression over the whole path.
      {"/axb", "/a.b", true, false},
      {"/a.b", "/a.b", true, true},
      {"/xy", "/x(y)?", true, false},
      {"/x", "/x(y)?", true, false},
      {"/a.x", "/a.*", true, true},
      {"/a", "/a.*", true, false},
      {"/api/v1/post/12", "/api/v1/post/[0-9]+", true, false},
      {"/api/v1/post/ab", "/api/v1/post/[0-9]+", false, false},
      {"/api/v1/post/12/3", "/api/v1/post/[0-9]+", false, false},
      {"/api/v1/post/12", "/api/v1/(post|dept)/:id", true, false},
      {"/x/api/v1/post/12", "/api/v1/post/:id", false, false},
      {"/a", "/a|/b", true, false},
      {"/a/b", "/a|/b", false, false},  // the whole path, whatever the alternatives
      // "/*" before the end stands for anything up to what follows.
      {"/api/x/y/list", "/api/*/list", true, true},
      {"/api/x/y/other", "/api/*/list", false, true},
      // A pattern that is no valid expression matches nothing by it.
      {"/x(y", "/x(y", false, true},
      {"/api/v1/post/1", "/api/v1/post/[", false, false},
  };
  // Both matchers run on each row. The expectations do not stop the loop, so the streamed path and
  // pattern are what identify a failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(KeyMatch2(c.path, c.pattern), c.two) << c.path << " ~ " << c.pattern;
    EXPECT_EQ(KeyMatch(c.path, c.pattern), c.one) << c.path << " ~ " << c.pattern;
  }
}

// A path that a backtracking matcher would take for ever against a nested
// repetition is matched in linear time: the check answers.
TEST(KeyMatch, NestedRepetitionsOnALongPathAnswer) {
  // The run of "a" fits the repetition and the final "!" spoils it, which is the worst case for
  // backtracking: the matcher would retry the many ways of splitting the run before giving up.
  const std::string path = "/" + std::string(100000, 'a') + "!";
  EXPECT_FALSE(KeyMatch2(path, "/(a+)+$"));
  EXPECT_FALSE(KeyMatch2(path, "/(a|aa)*b"));
  // The same path is accepted here, so the two refusals above come from the patterns and not from
  // a limit on length.
  EXPECT_TRUE(KeyMatch2(path, "/*"));
}

// A store in memory that a test can switch between sets or make fail.
class FakeStore : public platform::policy::Store {
 public:
  std::vector<Rule> rules;
  // Atomic because LoadAll reads it before taking the mutex.
  std::atomic<bool> failing{false};
  // Guards rules. A test that changes them while another thread reloads must hold it too.
  std::mutex mu;

  platform::Result<std::vector<Rule>> LoadAll() override {
    if (failing) return std::unexpected("Table 'sys_casbin_rule' doesn't exist");
    std::lock_guard lock(mu);
    // The returned copy is made before the lock is released, so a concurrent swap cannot tear it.
    return rules;
  }
  platform::Result<void> AddAll(const std::vector<Rule>& r) override {
    std::lock_guard lock(mu);
    rules.insert(rules.end(), r.begin(), r.end());
    return {};
  }
  platform::Result<void> RemoveBySubject(const std::string& sub) override {
    std::lock_guard lock(mu);
    // Drops each rule whose subject is exactly equal and keeps the order of the others. Finding
    // none still counts as success.
    std::erase_if(rules, [&](const Rule& r) { return r.sub == sub; });
    return {};
  }
};

// Reduces a check to a bool. A check that fails with an error is recorded as a test failure here
// and then reads as false, so an EXPECT_FALSE around it cannot hide the error.
bool allows(const Engine& e, const char* sub, const char* obj, const char* act) {
  auto r = e.Enforce(sub, obj, act);
  EXPECT_TRUE(r);
  return r && *r;
}

TEST(PolicyEngine, SubjectPathAndMethodMustAllMatch) {
  auto store = std::make_shared<FakeStore>();
  store->rules = {{"editor", "/api/v1/sys-user/:id", "GET"},
                  {"ops", "/api/v1/sys-post", "*"},
                  {"ops", "/api/v1/post/[", "GET"},  // no valid expression: matches nothing, the rest still serve
                  {"ops", "/api/v1/post/[0-9]+", "GET"}};
  Engine e(store);
  ASSERT_TRUE(e.LoadPolicy());
  // This rule stands behind the invalid one of the same subject, so being allowed shows that the
  // bad pattern did not end the search.
  EXPECT_TRUE(allows(e, "ops", "/api/v1/post/12", "GET"));
  EXPECT_FALSE(allows(e, "ops", "/api/v1/post/x", "GET"));
  EXPECT_FALSE(allows(e, "ops", "/api/v1/post/", "GET"));
  EXPECT_TRUE(allows(e, "editor", "/api/v1/sys-user/7", "GET"));
  EXPECT_FALSE(allows(e, "editor", "/api/v1/sys-user", "GET"));
  EXPECT_FALSE(allows(e, "editor", "/api/v1/sys-user/7", "DELETE"));
  // Subjects are compared with case: "Editor" is not "editor".
  EXPECT_FALSE(allows(e, "Editor", "/api/v1/sys-user/7", "GET"));
  for (const char* m : {"GET", "POST", "PUT", "DELETE"}) EXPECT_TRUE(allows(e, "ops", "/api/v1/sys-post", m)) << m;
}

TEST(PolicyEngine, ChangesReachStoreAndEngineTogether) {
  auto store = std::make_shared<FakeStore>();
  Engine e(store);
  ASSERT_TRUE(e.LoadPolicy());
  // Denied beforehand, so the later grants can come only from AddPolicies.
  EXPECT_FALSE(allows(e, "r1", "/x", "GET"));
  ASSERT_TRUE(e.AddPolicies({{"r1", "/x", "GET"}, {"r1", "/y", "GET"}, {"r2", "/x", "GET"}}));
  EXPECT_TRUE(allows(e, "r1", "/y", "GET"));
  EXPECT_EQ(store->rules.size(), 3u);
  // An empty subject is an error and not a removal of nothing; the count of three below shows that
  // the store was left alone.
  auto refused = e.RemoveSubject("");
  EXPECT_FALSE(refused);
  EXPECT_EQ(store->rules.size(), 3u);
  ASSERT_TRUE(e.RemoveSubject("r1"));
  EXPECT_FALSE(allows(e, "r1", "/x", "GET"));
  // r2 shares the path "/x" with r1, so removal has to go by subject and not by object.
  EXPECT_TRUE(allows(e, "r2", "/x", "GET"));
  // Vectors compare element by element, so the engine must hold the same rules in the same order
  // as the store.
  EXPECT_EQ(e.Policies(), store->rules);
}

TEST(PolicyEngine, AFailedReloadKeepsTheOldSet) {
  auto store = std::make_shared<FakeStore>();
  store->rules = {{"r", "/x", "GET"}};
  Engine e(store);
  ASSERT_TRUE(e.LoadPolicy());
  // Switched on after a good load, so there is an old set to keep.
  store->failing = true;
  auto r = e.LoadPolicy();
  ASSERT_FALSE(r);
  // The store's own message must survive in the error that the engine returns.
  EXPECT_NE(r.error().text.find("sys_casbin_rule"), std::string::npos);
  EXPECT_TRUE(allows(e, "r", "/x", "GET"));
}

TEST(PolicyEngine, ChecksSeeTheWholeOldOrTheWholeNewSet) {
  // Set A allows /a/<n> for n < 50, set B allows /b/<n>: a check that sees a
  // mixture would allow one of each kind at once.
  std::vector<Rule> a, b;
  // Both sets have 50 rules, so the size check catches a partial set and the letter after the
  // slash catches a blend.
  for (int i = 0; i < 50; ++i) {
    a.push_back({"r", "/a/" + std::to_string(i), "GET"});
    b.push_back({"r", "/b/" + std::to_string(i), "GET"});
  }
  auto store = std::make_shared<FakeStore>();
  store->rules = a;
  Engine e(store);
  ASSERT_TRUE(e.LoadPolicy());
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reloader([&] {
    for (int i = 0; i < 400; ++i) {
      {
        // Held for the swap alone. LoadPolicy reaches LoadAll, which takes the same non-recursive
        // mutex, so calling it inside this block would deadlock.
        std::lock_guard lock(store->mu);
        store->rules = i % 2 ? a : b;
      }
      (void)e.LoadPolicy();
    }
    // Set after the last reload, so the checkers keep reading for as long as sets are being
    // exchanged.
    stop = true;
  });
  std::vector<std::thread> checkers;
  for (int t = 0; t < 16; ++t) {
    checkers.emplace_back([&] {
      while (!stop) {
        // One copy serves both scans below; asking twice could return two different valid sets and
        // count a false mixture.
        const auto held = e.Policies();
        const bool all_a = std::all_of(held.begin(), held.end(), [](const Rule& r) { return r.obj[1] == 'a'; });
        const bool all_b = std::all_of(held.begin(), held.end(), [](const Rule& r) { return r.obj[1] == 'b'; });
        // all_of is true for an empty range, so the size has to be tested as well.
        if (held.size() != 50 || !(all_a || all_b)) ++mixed;
        (void)e.Enforce("r", "/a/49", "GET");
      }
    });
  }
  // The reloader is joined first because it sets the flag that ends the checkers' loops.
  reloader.join();
  for (auto& t : checkers) t.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
