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

#include "harness.h"

namespace e2e {

class Console {
 public:
  static constexpr const char* kAdminPassword = "Console-e2e-pw1";

  // `files`: more files of the working folder (relative path to contents),
  // such as the game side's pool files, in place before the first command.
  explicit Console(const std::string& driver = "mysql", const std::string& extra_settings = {},
                   std::map<std::string, std::string> files = {});

  // False when set-up failed (the failure is already reported).
  bool ok() const { return ok_; }
  PrivateDatabase& db() { return *db_; }
  BrandelServer& server() { return *server_; }
  const std::string& admin_token() const { return admin_token_; }

  // A token of user `user_id` with role `role_key` (role id `role_id`),
  // signed with the test key: users of other roles need no login.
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

// The fixture of an area test run once per database driver:
//   class MenuArea : public e2e::AreaTest {};
//   INSTANTIATE_TEST_SUITE_P(Servers, MenuArea, ::testing::Values("mysql", "postgres"));
class AreaTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  boost::json::value call(const std::string& method, const std::string& target, const std::string& body = {}) {
    return console_->Call(method, target, body);
  }
  PrivateDatabase& db() { return console_->db(); }
  // The first column of the first row of `query` as a number.
  int64_t count(const std::string& query);
  std::unique_ptr<Console> console_;
};

// An answer's "msg" ("" when it has none).
std::string Msg(const boost::json::value& answer);

}  // namespace e2e
