// The server command with storage settings that cannot be set up: each ends
// the process with its own line and status 1, and no password shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "process.h"
#include "redis_env.h"

namespace {

std::string mysql_source() {
  const char* s = std::getenv("BRANDEL_MYSQL_SOURCE");
  if (s == nullptr || *s == '\0') {
    // ADD_FAILURE records the failure without returning, as a function with a result needs; the
    // ASSERT macros only compile in functions returning void.
    ADD_FAILURE() << "BRANDEL_MYSQL_SOURCE is not set; run eval \"$(scripts/services start)\" first";
    return "";
  }
  return s;
}

// The storage part is appended as raw YAML, so it must arrive indented by two blanks to fall under
// the settings key.
std::string settings(const std::string& storage) {
  return "settings:\n"
         "  application: {mode: dev, host: 127.0.0.1, port: " +
         std::to_string(redistest::ClosedPort()) +
         "}\n"
         "  logger: {path: temp/logs, level: info}\n"
         "  jwt: {secret: jwt-secret-value, timeout: 3600}\n"
         "  database: {driver: mysql, source: '" +
         mysql_source() + "'}\n" + storage;
}

TEST(StorageSetupE2E, UnreachableStorageEndsStartUpWithItsLineAndStatusOne) {
  const std::string secret = "redis-pw-must-not-show";
  const std::string closed = "127.0.0.1:" + std::to_string(redistest::ClosedPort());
  struct Case {
    std::string storage;
    std::string line;
  };
  const Case cases[] = {
      {"  cache: {redis: {addr: '" + closed + "', password: " + secret + "}}\n", "cache setup error, "},
      {"  queue: {redis: {addr: '" + closed + "', password: " + secret + "}}\n", "queue setup error, "},
      {"  queue: {nsq: {addresses: ['" + closed + "']}}\n", "queue setup error, "},
      {"  locker: {redis: {addr: '" + closed + "', password: " + secret + "}}\n", "locker setup error, "},
  };
  for (const auto& k : cases) {
    // A new directory for each case, so no file written by one run reaches the next.
    testsupport::TempDir wd;
    wd.Write("config/settings.yml", settings(k.storage));
    auto r = testsupport::Run({testsupport::BrandelPath(), "server", "-c", "config/settings.yml"}, wd.path());
    EXPECT_EQ(r.status, 1) << k.storage << r.err;
    auto at = r.err.find(k.line);
    // This has to be fatal: the position feeds the searches below, and substr throws when it
    // starts at npos.
    ASSERT_NE(at, std::string::npos) << k.storage << r.err;
    // One line, ending in one line break, naming the address.
    auto end = r.err.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(r.err.substr(at, end - at).find(closed), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\n\n", at), std::string::npos) << r.err;
    // Start-up must stop at the storage step, before the server announces itself.
    EXPECT_EQ(r.err.find("starting api server..."), std::string::npos) << r.err;
    // Both streams are searched, since the password may show in neither. The nsq case carries no
    // password, so the check bears on the three redis cases.
    EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
