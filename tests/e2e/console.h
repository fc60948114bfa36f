// An area test's console: a private database (MariaDB or PostgreSQL)
// migrated and seeded by the built executable, the server running on it in
// mode "dev", and the seeded admin logged in. Area tests read as tables of
// requests and answers:
//
//   e2e::Console console("postgres");
//   auto a = console.Call("GET", "/api/v1/post?pageSize=0");
//   EXPECT_EQ(a.at("msg"), "查询成功");
#pragma once

#include <boost/json.hpp>
#include <memory>
#include <string>

#include "harness.h"

namespace e2e {

class Console {
 public:
  static constexpr const char* kAdminPassword = "Console-e2e-pw1";

  explicit Console(const std::string& driver = "mysql", const std::string& extra_settings = {});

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

 private:
  std::unique_ptr<PrivateDatabase> db_;
  std::unique_ptr<BrandelServer> server_;
  std::string admin_token_;
  bool ok_ = false;
};

}  // namespace e2e
