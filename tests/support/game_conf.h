// A game configuration whose MongoDB and message bus are the test servers
// of scripts/services, so that process start opens them and prints nothing:
// for tests of commands whose output is the subject.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

inline std::string QuietGameConf(const std::string& global_db = "brandel_quiet_global") {
  auto env = [](const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return std::string(v && *v ? v : fallback);
  };
  const std::string mongo = env("BRANDEL_MONGO_URL", "mongodb://127.0.0.1:37017/?serverSelectionTimeoutMS=2000");
  return R"({"GlobalMongoDBUrl":")" + mongo + R"(","GlobalDb":")" + global_db + R"(","StaticsMongoDbUrl":")" + mongo +
         R"(","StaticsDb":"brandel_quiet_statics","NatsAddr":")" + env("BRANDEL_NATS_ADDR", "nats://127.0.0.1:34222") +
         R"(","GsDbs":[]})";
}

}  // namespace testsupport
