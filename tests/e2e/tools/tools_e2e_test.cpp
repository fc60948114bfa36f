// The tools' routes from the outside: the captcha with its answer in Redis,
// the welcome page by mode, health, the metrics text as promtool reads it,
// and the server-monitor report against the host's own figures.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/statvfs.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "redis_env.h"

namespace {

using e2e::BrandelServer;
namespace fs = std::filesystem;

std::unique_ptr<BrandelServer> start(const std::string& mode, const std::string& extra = {}) {
  BrandelServer::Options options;
  options.mode = mode;
  options.extra = extra;
  auto server = std::make_unique<BrandelServer>(e2e::OnTokenDatabase(options));
  EXPECT_TRUE(server->Start()) << "stdout:\n" << server->Out() << "\nstderr:\n" << server->Err();
  return server;
}

std::string redis_cache() { return "  cache:\n    redis:\n      addr: '" + redistest::Addr() + "'\n"; }

e2e::HttpResponse get(std::uint16_t port, std::string_view target) {
  auto r = e2e::Call(port, "GET", target);
  EXPECT_TRUE(r) << target << ": no answer";
  return r.value_or(e2e::HttpResponse{});
}

std::string unbase64(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

uint32_t big_endian(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

uint64_t meminfo_kb(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1));
  ADD_FAILURE() << key << " not in /proc/meminfo";
  return 0;
}

}  // namespace

TEST(ToolsE2E, CaptchaWithoutATokenKeepsItsAnswerInRedis) {
  auto server = start("prod", redis_cache());
  auto redis = redistest::Connect();
  ASSERT_TRUE(redis);
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    auto r = get(server->port(), "/api/v1/captcha");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto a = boost::json::parse(r.body).as_object();
    EXPECT_EQ(a.at("code").as_int64(), 200);
    EXPECT_EQ(a.at("msg").as_string(), "success");
    EXPECT_FALSE(a.at("requestId").as_string().empty());
    EXPECT_FALSE(a.contains("status"));
    const std::string data(a.at("data").as_string());
    ASSERT_TRUE(data.starts_with("data:image/png;base64,")) << data.substr(0, 40);
    const std::string png = unbase64(std::string_view(data).substr(22));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), 240u);
    EXPECT_EQ(big_endian(png, 20), 80u);

    const std::string id(a.at("id").as_string());
    ids.push_back(id);
    auto answer = redis->Do({"GET", id});
    ASSERT_TRUE(answer) << answer.error().message;
    ASSERT_EQ(answer->kind, platform::redis::Reply::Kind::kString) << id;
    EXPECT_EQ(answer->text.size(), 4u);
    EXPECT_EQ(answer->text.find_first_not_of("0123456789"), std::string::npos) << answer->text;
    auto ttl = redis->Do({"TTL", id});
    ASSERT_TRUE(ttl);
    EXPECT_GT(ttl->integer, 0);
    EXPECT_LE(ttl->integer, 600);
  }
  EXPECT_NE(ids[0], ids[1]);
  for (const auto& id : ids) (void)redis->Do({"DEL", id});
}

TEST(ToolsE2E, WelcomePageOutsideProdOnly) {
  auto dev = start("dev");
  auto page = get(dev->port(), "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  ASSERT_FALSE(page.body.empty());
  EXPECT_EQ(page.body[0], '\n');
  EXPECT_NE(page.body.find("<title>brandel欢迎您</title>"), std::string::npos);
  EXPECT_NE(page.body.find("id=\"iframe\""), std::string::npos);
  // The frame shows the document viewer, which the same modes serve.
  EXPECT_EQ(get(dev->port(), "/swagger/admin/index.html").status, 200);

  auto prod = start("prod");
  EXPECT_EQ(get(prod->port(), "/").status, 404);
}

TEST(ToolsE2E, HealthAndMetricsWithoutAToken) {
  auto server = start("prod");
  auto health = get(server->port(), "/api/v1/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "");

  auto metrics = get(server->port(), "/api/v1/metrics");
  ASSERT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  for (std::string name :
       {"process_cpu_seconds_total", "process_open_fds", "process_max_fds", "process_virtual_memory_bytes",
        "process_virtual_memory_max_bytes", "process_resident_memory_bytes", "process_start_time_seconds"}) {
    EXPECT_NE(metrics.body.find("# HELP " + name + " "), std::string::npos) << name;
    EXPECT_NE(metrics.body.find("\n" + name + " "), std::string::npos) << name;
  }
  testsupport::TempDir dir;
  dir.Write("metrics.txt", metrics.body);
  auto check =
      testsupport::Run({"/bin/sh", "-c", "\"$0\" check metrics < metrics.txt", e2e::Which("promtool")}, dir.path());
  EXPECT_EQ(check.status, 0) << check.out << check.err << metrics.body;
}

TEST(ToolsE2E, ServerMonitorReportsTheHostsFigures) {
  auto server = start("dev");
  auto refused = get(server->port(), "/api/v1/server-monitor");
  EXPECT_EQ(refused.body, R"({"code":401,"msg":"cookie token is empty"})");
  auto r = get(server->port(), "/api/v1/server-monitor?token=" + e2e::TestToken(1));
  ASSERT_EQ(r.status, 200) << r.body;
  const auto report = boost::json::parse(r.body).as_object();
  std::vector<std::string> keys;
  for (const auto& kv : report) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "os", "mem", "cpu", "disk", "net", "swap", "location", "bootTime",
                                            "requestId"}));
  EXPECT_EQ(report.at("code").as_int64(), 200);
  EXPECT_EQ(report.at("location").as_string(), "Aliyun");
  EXPECT_EQ(report.at("os").at("goOs").as_string(), "linux");
  EXPECT_EQ(report.at("os").at("arch").as_string(), "amd64");
  EXPECT_EQ(report.at("os").at("projectDir").as_string(), fs::canonical(server->dir()).string());
  EXPECT_EQ(report.at("mem").at("total").to_number<uint64_t>(), meminfo_kb("MemTotal") / 1024);
  EXPECT_EQ(report.at("swap").at("total").to_number<uint64_t>(), meminfo_kb("SwapTotal") * 1024);
  struct statvfs root {};
  ASSERT_EQ(statvfs("/", &root), 0);
  EXPECT_EQ(report.at("disk").at("total").to_number<uint64_t>(),
            static_cast<uint64_t>(root.f_blocks) * root.f_frsize / (1ull << 30));
  EXPECT_FALSE(report.at("cpu").at("cpuInfo").as_array().empty());
  EXPECT_GE(report.at("cpu").at("cpuNum").to_number<int64_t>(), 1);
  // No earlier sample: no speed yet.
  EXPECT_EQ(report.at("net").at("in").to_number<double>(), 0);
  EXPECT_EQ(report.at("net").at("out").to_number<double>(), 0);
}
