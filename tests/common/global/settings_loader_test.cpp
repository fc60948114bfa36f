/*
 * Checks the path from YAML text to the settings in force. The BuildSettings tests parse small
 * documents and look at the resulting fields, passing an earlier result as the previous settings
 * where a reload is meant. The snapshot test swaps settings under running readers, and the last
 * test drives a real file through LoadSettings, its watcher and the set-up callback.
 */
#include "common/global/settings_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/settings/settings_file.h"

namespace cg = common::global;

namespace {
// With previous left out this acts as a first load; a test of a reload passes the result of the
// load before.
cg::Settings build(const char* yaml, const cg::Settings& previous = {}) {
  auto tree = platform::settings::Parse(yaml, "yml");
  EXPECT_TRUE(tree) << tree.error().text;
  auto s = cg::BuildSettings(*tree, previous);
  EXPECT_TRUE(s);
  return *s;
}
}  // namespace

TEST(BuildSettings, KeysAreMatchedWithoutRegardToCase) {
  const auto s = build(
      "Settings:\n"
      "  APPLICATION: {Host: h, PORT: 8000, mode: prod, EnableDp: true, readtimeout: 3}\n"
      "  logger: {level: info, enableddb: true, cap: 50}\n"
      "  jwt: {secret: s, timeout: 10}\n"
      "  cache: {redis: {addr: '127.0.0.1:1', pool_size: 3}}\n"
      "  queue: {memory: {poolsize: 7}}\n"
      "  extend: {amap: {key: k}}\n");
  EXPECT_EQ(s.Application.Host, "h");
  EXPECT_EQ(s.Application.Port, 8000);
  EXPECT_EQ(s.Application.Mode, "prod");
  EXPECT_TRUE(s.Application.EnableDP);
  EXPECT_EQ(s.Application.ReadTimeout, 3);
  EXPECT_TRUE(s.Logger.EnabledDB);
  EXPECT_EQ(s.Logger.Cap, 50u);
  EXPECT_EQ(s.Jwt.Timeout, 10);
  ASSERT_TRUE(s.Cache.Redis);
  EXPECT_EQ(s.Cache.Redis->Addr, "127.0.0.1:1");
  EXPECT_EQ(s.Cache.Redis->PoolSize, 3);
  ASSERT_TRUE(s.Queue.Memory);
  EXPECT_EQ(s.Queue.Memory->PoolSize, 7u);
  EXPECT_FALSE(s.Queue.Redis);
  EXPECT_EQ(s.Extend.AMap.Key, "k");
}

TEST(BuildSettings, WrongTypeLeavesOnlyThatKeyEmpty) {
  // Each bad value has another kind than its field: a list for a number, and a text that is no
  // boolean. Host stands between them and must still be read.
  const auto s = build("settings:\n  application: {port: [1], host: h, enabledp: 'yes?'}\n");
  EXPECT_EQ(s.Application.Port, 0);
  EXPECT_EQ(s.Application.Host, "h");
  EXPECT_FALSE(s.Application.EnableDP);
}

TEST(BuildSettings, OnlyDatabaseBecomesHostStarOnEveryLoad) {
  auto first = build("settings:\n  database: {driver: mysql, source: one}\n");
  ASSERT_EQ(first.Databases.size(), 1u);
  EXPECT_EQ(first.Databases.at("*").Source, "one");
  // A reload of an edited `database` applies the edit to "*".
  auto second = build("settings:\n  database: {driver: mysql, source: two}\n", first);
  // The previous settings already hold "*" from the first load. If that entry won over the
  // `database` section, Source would still be "one" here.
  ASSERT_EQ(second.Databases.size(), 1u);
  EXPECT_EQ(second.Databases.at("*").Source, "two");
}

TEST(BuildSettings, NamedDatabasesAreKept) {
  // The star is quoted because a bare * starts an alias in YAML. As `databases` has its own "*",
  // the single `database` must not replace it: "star" is expected, not "one", and the size stays
  // 2.
  auto s = build(
      "settings:\n  database: {driver: mysql, source: one}\n"
      "  databases:\n    a.example: {driver: postgres, source: pa}\n    '*': {driver: mysql, source: star}\n");
  ASSERT_EQ(s.Databases.size(), 2u);
  EXPECT_EQ(s.Databases.at("*").Source, "star");
  EXPECT_EQ(s.Databases.at("a.example").Driver, "postgres");
}

TEST(BuildSettings, AbsentKeysKeepTheirPreviousValues) {
  auto first = build("settings:\n  application: {host: h, port: 1}\n");
  // The section itself is present but has only a port, so the merge has to work key by key:
  // replacing Application as a whole would lose Host.
  auto second = build("settings:\n  application: {port: 2}\n", first);
  EXPECT_EQ(second.Application.Host, "h");
  EXPECT_EQ(second.Application.Port, 2);
}

TEST(BuildSettings, EnvironmentValuesAreSubstitutedBeforeParsing) {
  setenv("BRANDEL_T_SOURCE", "u:p@tcp(h:1)/d", 1);
  // The variable is replaced in the raw text, inside the single quotes, so the colon and brackets
  // of its value reach the parser as part of one string.
  auto tree = platform::settings::Parse(
      platform::settings::SubstituteEnv("settings:\n  database: {driver: mysql, source: '${BRANDEL_T_SOURCE}'}\n"),
      "yml");
  ASSERT_TRUE(tree);
  auto s = cg::BuildSettings(*tree, {});
  EXPECT_EQ(s->Databases.at("*").Source, "u:p@tcp(h:1)/d");
}

// Readers that took a snapshot keep a consistent view while reloads swap it.
TEST(Snapshot, ReadersSeeWholeSnapshotsWhileSwapped) {
  cg::Runtime runtime;
  std::atomic<bool> stop{false};
  std::atomic<long> inconsistent{0}, reads{0};
  // Ties Name to Port, as 7 to "n7", so a reader that saw fields of two different snapshots would
  // find a mismatch.
  auto make = [](int i) {
    cg::Settings s;
    s.Application.Port = i;
    s.Application.Name = "n" + std::to_string(i);
    return std::make_shared<const cg::Settings>(s);
  };
  // Needed before the readers start, since they dereference the snapshot without a null check.
  runtime.SwapSettings(make(0));
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        auto s = runtime.SettingsInForce();
        if (s->Application.Name != "n" + std::to_string(s->Application.Port)) ++inconsistent;
        ++reads;
      }
    });
  // Every reader is reading before the swaps start, however busy the machine.
  while (reads < 4) std::this_thread::yield();
  for (int i = 1; i < 20000; ++i) runtime.SwapSettings(make(i));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(inconsistent, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(runtime.SettingsInForce()->Application.Port, 19999);
}

// An edit of the watched file is applied: the snapshot is swapped and the
// set-up callbacks run again; an unparseable edit is not applied.
TEST(LoadSettings, WatchedFileChangeReloads) {
  const auto dir = std::filesystem::temp_directory_path() / ("brandel-reload-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "settings.yml").string();
  auto write = [&](const std::string& text) {
    // The text goes to a temporary file that is then renamed over the real one, so the watcher
    // cannot read a half-written file. Both lie in one directory, which keeps the rename within
    // one file system.
    const auto tmp = path + ".tmp";
    std::ofstream(tmp) << text;
    std::filesystem::rename(tmp, path);
  };
  write("settings:\n  logger: {level: info}\n  application: {port: 1}\n  database: {driver: mysql, source: a}\n");
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0;
  cg::Runtime runtime;  // ends before what its watcher's callback uses
  cg::LoadSettings(runtime, path, {[&] {
                     std::lock_guard l(mu);
                     ++calls;
                     cv.notify_all();
                   }},
                   true);
  EXPECT_EQ(runtime.SettingsInForce()->Application.Port, 1);
  // The count is tested before sleeping, so a callback that ran before this call is not missed.
  // After five seconds it gives up and returns false.
  auto wait_calls = [&](int n) {
    std::unique_lock l(mu);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return calls >= n; });
  };
  ASSERT_TRUE(wait_calls(1));
  write("settings:\n  logger: {level: info}\n  application: {port: 2}\n  database: {driver: mysql, source: b}\n");
  ASSERT_TRUE(wait_calls(2));
  // Read as soon as the second callback has been counted, so this holds only if the snapshot is
  // swapped before the callbacks run.
  EXPECT_EQ(runtime.SettingsInForce()->Application.Port, 2);
  EXPECT_EQ(runtime.SettingsInForce()->Databases.at("*").Source, "b");
  write("settings: [unclosed\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time for a reload that must not come
  EXPECT_EQ(calls, 2);
  // The failed parse must leave the snapshot of the second write in force.
  EXPECT_EQ(runtime.SettingsInForce()->Application.Port, 2);
  std::filesystem::remove_all(dir);
}
