// The test servers of scripts/services as the game configuration names
// them: the MongoDB's connection strings (direct, through a proxy, and one
// that never answers) and a configuration that opens them quietly.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

inline std::string ServiceEnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return std::string(v && *v ? v : fallback);
}

// The test MongoDB (no credentials: they break the stand-in's handshake).
inline std::string TestMongoUrl() {
  return ServiceEnvOr("BRANDEL_MONGO_URL", "mongodb://127.0.0.1:17017/?serverSelectionTimeoutMS=2000");
}

// Its port, for a proxy in front of it.
inline int TestMongoPort() {
  const std::string url = TestMongoUrl();
  const size_t host = url.find("127.0.0.1:");
  return host == std::string::npos ? 17017 : std::stoi(url.substr(host + 10));
}

// The test MongoDB reached at `address` ("host:port" of a proxy).
inline std::string TestMongoUrlAt(const std::string& address) {
  return "mongodb://" + address + "/?serverSelectionTimeoutMS=2000";
}

// A MongoDB that never answers, given up on quickly.
inline constexpr const char* kUnreachableMongoUrl = "mongodb://127.0.0.1:1/?serverSelectionTimeoutMS=200";

inline std::string QuietGameConf(const std::string& global_db = "brandel_quiet_global") {
  const std::string mongo = TestMongoUrl();
  return R"({"GlobalMongoDBUrl":")" + mongo + R"(","GlobalDb":")" + global_db + R"(","StaticsMongoDbUrl":")" + mongo +
         R"(","StaticsDb":"brandel_quiet_statics","NatsAddr":")" +
         ServiceEnvOr("BRANDEL_NATS_ADDR", "nats://127.0.0.1:14222") + R"(","GsDbs":[]})";
}

}  // namespace testsupport
