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

#include "answer.h"
#include "harness.h"

namespace e2e {

// The token check's refusal of a token whose user or role no longer stands.
inline constexpr const char* kNoLongerValid = R"({"code":401,"msg":"signature is invalid"})";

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
  testsupport::ScratchDatabase& db() { return *db_; }
  BrandelServer& server() { return *server_; }
  const std::string& admin_token() const { return admin_token_; }

  // A token of user `user_id` with role `role_key` (role id `role_id`),
  // signed with the test key: users of other roles need no login.
  // The seed scripts of the repository, as working-folder files.
  static std::map<std::string, std::string> SeedScripts();
  // Runs `brandel migrate` on `db` in a working folder of its own; false
  // (after reporting the failure) when it fails.
  static bool Migrate(const testsupport::ScratchDatabase& db);

  static std::string TokenFor(int64_t user_id, const std::string& role_key, int64_t role_id = 2);

  // What TokenOfRole does when no live role has the key: make one without
  // menus (so without rules), or leave it so (the token then names role 0,
  // which the token check refuses as no longer valid).
  enum class MissingRole { kMake, kLeave };
  // A token that the token check lets stand: of the user "holder-<key>" of
  // `db` (made on first use), whose row is given the live role of key
  // `role_key` at each call.
  static std::string TokenOfRole(testsupport::ScratchDatabase& db, const std::string& role_key,
                                 MissingRole missing = MissingRole::kMake);
  std::string TokenOfRole(const std::string& role_key, MissingRole missing = MissingRole::kMake) {
    return TokenOfRole(*db_, role_key, missing);
  }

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
  std::unique_ptr<testsupport::ScratchDatabase> db_;
  std::unique_ptr<BrandelServer> server_;
  std::string admin_token_;
  bool ok_ = false;
};

using testsupport::Msg;

// A console's "config/game.json": the global store `global_db` at
// `global_url`, the statistics `statics_db` at `statics_url`, a bus that
// never answers, and the game servers' stores `servers`.
std::string GameConf(const std::string& global_url, const std::string& global_db, const std::string& statics_url,
                     const std::string& statics_db, const boost::json::array& servers = {});

// The fixture of tests on one console: `console_` started by SetUp() (or by
// Start(driver, options) from a test's own SetUp()), and the requests and
// queries the tests make on it.
template <class Base>
class ConsoleFixture : public Base {
 protected:
  void Start(const std::string& driver, Console::Options options = {}) {
    console_ = std::make_unique<Console>(driver, std::move(options));
    ASSERT_TRUE(console_->ok());
  }
  // A request with the admin's token.
  boost::json::value call(const std::string& method, const std::string& target, const std::string& body = {}) {
    return console_->Call(method, target, body);
  }
  testsupport::ScratchDatabase& db() { return console_->db(); }
  // The first column of the first row of `query` on the console's database.
  std::string scalar(const std::string& query) { return db().Scalar(query); }
  // The first column of the first row of `query` as a number (0 when none).
  int64_t count(const std::string& query) {
    const std::string n = db().Scalar(query);
    return n.empty() ? 0 : std::stoll(n);
  }

  std::unique_ptr<Console> console_;
};

// A console on MariaDB, for tests of what does not differ by database.
class MysqlConsoleTest : public ConsoleFixture<::testing::Test> {
 protected:
  void SetUp() override { Start("mysql"); }
};

// The fixture of an area's tests, run on each console database named by the
// test parameter ("mysql", "postgres"); a test that needs other settings
// overrides SetUp() with Start(options):
//
//   class DictArea : public e2e::AreaTest {};
//   TEST_P(DictArea, ...) { EXPECT_EQ(e2e::Msg(call("GET", "/api/v1/dict/type/1")), "查询成功"); }
//   INSTANTIATE_TEST_SUITE_P(Servers, DictArea, ::testing::Values("mysql", "postgres"));
class AreaTest : public ConsoleFixture<::testing::TestWithParam<std::string>> {
 protected:
  void SetUp() override { Start(); }
  void Start(Console::Options options = {}) { ConsoleFixture::Start(GetParam(), std::move(options)); }
  bool postgres() const { return GetParam() == "postgres"; }
};

}  // namespace e2e
