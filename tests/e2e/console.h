// An area test's console: a private database (MariaDB or PostgreSQL)
// migrated and seeded by the built executable, the server running on it in
// mode "dev", and the seeded admin logged in. Area tests read as tables of
// requests and answers:
//
//   e2e::Console console("postgres");
//   auto a = console.Call("GET", "/api/v1/post?pageSize=0");
//   EXPECT_EQ(a.at("msg"), "查询成功");
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

class Console {
 public:
  static constexpr const char* kAdminPassword = e2e::kAdminPassword;

  struct Options {
    std::string extra_settings;                // YAML lines under `settings:` (see DefaultSettings)
    bool enableddb = false;                    // logger.enableddb: login and operation records to the database
    bool enabledp = false;                     // application.enabledp: data scopes on
    std::string log_level;                     // logger.level when not the default "warn"
    std::vector<std::string> args;             // after "server -c config/settings.yml"
    std::map<std::string, std::string> files;  // more files of the working folder
  };

  // `files`: more files of the working folder (relative path to contents),
  // such as the game side's pool files, in place before the first command.
  explicit Console(const std::string& driver = "mysql", const std::string& extra_settings = {},
                   std::map<std::string, std::string> files = {});
  Console(const std::string& driver, Options options);

  // False when set-up failed (the failure is already reported).
  bool ok() const { return ok_; }
  PrivateDatabase& db() { return *db_; }
  BrandelServer& server() { return *server_; }
  const std::string& admin_token() const { return admin_token_; }

  // A token of user `user_id` with role `role_key` (role id `role_id`),
  // signed with the test key: users of other roles need no login.
  // The seed scripts of the repository, as working-folder files.
  static std::map<std::string, std::string> SeedScripts();
  // Runs `brandel migrate` on `db` in a working folder of its own; false
  // (after reporting the failure) when it fails.
  static bool Migrate(const PrivateDatabase& db);

  static std::string TokenFor(int64_t user_id, const std::string& role_key, int64_t role_id = 2);

  // The answer's JSON (null when it is not JSON) of a request with the
  // admin's token, or with `token` (empty text: none).
  boost::json::value Call(const std::string& method, const std::string& target, const std::string& body = {});
  boost::json::value CallAs(const std::string& token, const std::string& method, const std::string& target,
                            const std::string& body = {});
  // The whole answer (status, headers, body) of a request with the admin's
  // token; a missing answer fails the test and reads as status 0.
  HttpResponse Exchange(const std::string& method, const std::string& target, const std::string& body = {});
  HttpResponse ExchangeAs(const std::string& token, const std::string& method, const std::string& target,
                          const std::string& body = {});

 private:
  std::unique_ptr<PrivateDatabase> db_;
  std::unique_ptr<BrandelServer> server_;
  std::string admin_token_;
  bool ok_ = false;
};

// The answer's "msg".
std::string Msg(const boost::json::value& answer);

// The fixture of an area's tests, run on each console database named by the
// test parameter ("mysql", "postgres"); a test that needs other settings
// overrides SetUp() with Start(options):
//
//   class DictArea : public e2e::AreaTest {};
//   TEST_P(DictArea, ...) { EXPECT_EQ(e2e::Msg(call("GET", "/api/v1/dict/type/1")), "查询成功"); }
//   INSTANTIATE_TEST_SUITE_P(Servers, DictArea, ::testing::Values("mysql", "postgres"));
class AreaTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { Start(); }
  void Start(Console::Options options = {}) {
    console_ = std::make_unique<Console>(GetParam(), std::move(options));
    ASSERT_TRUE(console_->ok());
  }
  // A request with the admin's token.
  boost::json::value call(const std::string& method, const std::string& target, const std::string& body = {}) {
    return console_->Call(method, target, body);
  }
  // The first column of the first row of `query` on the console's database.
  std::string scalar(const std::string& query) { return console_->db().Scalar(query); }
  bool postgres() const { return GetParam() == "postgres"; }
  PrivateDatabase& db() { return console_->db(); }
  // The first column of the first row of `query` as a number (0 when none).
  int64_t count(const std::string& query);

  std::unique_ptr<Console> console_;
};

}  // namespace e2e
