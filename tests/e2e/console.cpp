/*
 * Builds a complete console for a test and gives the test ways to talk to it as the admin or as
 * another role. Construction runs in a fixed order: scratch database, settings text,
 * working-folder files, migration, server start, admin login; the first step that fails leaves the
 * console not ok. Requests then pass through ExchangeAs, which adds the headers, while CallAs
 * parses the body on top of it. Tokens for other users are signed here with the test key, without
 * a login.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/jwt/jwt.h"

namespace e2e {

// Reads in binary mode so that the scripts keep their bytes. The keys are relative paths such as
// config/db.sql, the form Options::files uses too.
std::map<std::string, std::string> Console::SeedScripts() {
  std::map<std::string, std::string> files;
  for (const char* script : {"db-begin-mysql.sql", "db.sql", "db-end-mysql.sql", "pg.sql"}) {
    std::ifstream in(std::string(BRANDEL_SOURCE_DIR) + "/config/" + script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files["config/" + std::string(script)] = text.str();
  }
  return files;
}

bool Console::Migrate(const testsupport::ScratchDatabase& db) { return e2e::Migrate(db); }

Console::Console(const std::string& driver, const std::string& extra_settings, std::map<std::string, std::string> files)
    : Console(driver, Options{.extra_settings = extra_settings, .files = std::move(files)}) {}

// server_ exists before the migration runs, so server() can be used even when set-up stops early.
// An early return leaves ok_ false and the admin token empty.
Console::Console(const std::string& driver, Options options)
    : db_(std::make_unique<testsupport::ScratchDatabase>(testsupport::DialectOf(driver), "brandel_area")) {
  BrandelServer::Options o;
  o.port = FreePort();
  o.settings = DefaultSettingsOn(*db_, o.port, "dev", options.extra_settings);
  // The 16 is the length of the text being replaced. If the settings held no such text, find would
  // give npos and replace would throw std::out_of_range, so the option cannot be dropped silently.
  if (options.enableddb) o.settings.replace(o.settings.find("enableddb: false"), 16, "enableddb: true");
  // Replacing zero characters inserts the line in front of readtimeout, with the same four spaces
  // so that YAML reads both as keys of one block.
  if (options.enabledp) o.settings.replace(o.settings.find("    readtimeout:"), 0, "    enabledp: true\n");
  if (!options.log_level.empty()) o.settings.replace(o.settings.find("level: warn"), 11, "level: " + options.log_level);
  o.files = SeedScripts();
  // Runs after the seed scripts, so a caller's file with the same path replaces the seeded one.
  for (auto& [path, text] : options.files) o.files[path] = std::move(text);
  o.args = std::move(options.args);
  server_ = std::make_unique<BrandelServer>(std::move(o));
  if (!Migrate(*db_)) return;
  if (!server_->Start()) {
    ADD_FAILURE() << "the server did not start:\n" << server_->Out() << server_->Err();
    return;
  }
  auto login =
      e2e::Call(server_->port(), "POST", "/api/v1/login", {{"Content-Type", "application/json"}},
                std::string(R"({"username":"admin","password":")") + kAdminPassword + R"(","code":"0","uuid":"e2e"})");
  if (!login) {
    ADD_FAILURE() << "no answer to the login (the server " << (server_->Running() ? "runs" : "ended") << "):\n"
                  << server_->Out() << server_->Err();
    return;
  }
  auto v = boost::json::parse(login->body);
  if (!v.is_object() || !v.as_object().contains("token")) {
    ADD_FAILURE() << "the admin login failed: " << login->body;
    return;
  }
  admin_token_ = std::string(v.at("token").as_string());
  ok_ = true;
}

// The claims come from the arguments and the clock; no database is asked whether the user or role
// exists. The token expires 3600 seconds after it is made.
std::string Console::TokenFor(int64_t user_id, const std::string& role_key, int64_t role_id) {
  const auto now = static_cast<int64_t>(std::time(nullptr));
  return platform::jwt::SignHS256({{"identity", user_id},
                                   {"roleid", role_id},
                                   {"rolekey", role_key},
                                   {"nice", "user" + std::to_string(user_id)},
                                   {"datascope", "1"},
                                   {"rolename", role_key},
                                   {"exp", now + 3600},
                                   {"orig_iat", now}},
                                  kTestSecret);
}

std::string Console::TokenOfRole(testsupport::ScratchDatabase& db, const std::string& role_key, MissingRole missing) {
  const std::string live =
      "SELECT role_id FROM sys_role WHERE deleted_at IS NULL AND role_key = '" + role_key + "' ORDER BY role_id";
  if (db.Scalar(live).empty() && missing == MissingRole::kMake)
    db.Exec(
        "INSERT INTO sys_role (role_name, status, role_key, role_sort, flag, remark, admin, data_scope, create_by, "
        "update_by, created_at, updated_at) VALUES ('" +
        role_key + "', '2', '" + role_key + "', 0, '', '', FALSE, '', 0, 0, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
  // Asked again because a role just inserted gets its id from the database. With kLeave and no
  // live role the result stays empty and role 0 is used.
  const std::string found = db.Scalar(live);
  const std::string role = found.empty() ? "0" : found;
  const std::string name = "holder-" + role_key;
  const std::string holder = "SELECT user_id FROM sys_user WHERE deleted_at IS NULL AND username = '" + name + "'";
  // An existing holder is updated at each call, because its role may have been deleted and made
  // again under another id since the last one.
  if (db.Scalar(holder).empty())
    db.Exec(
        "INSERT INTO sys_user (username, nick_name, role_id, dept_id, post_id, status, create_by, update_by, "
        "created_at, updated_at) VALUES ('" +
        name + "', '" + name + "', " + role + ", 0, 0, '2', 0, 0, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
  else
    db.Exec("UPDATE sys_user SET role_id = " + role + " WHERE deleted_at IS NULL AND username = '" + name + "'");
  return TokenFor(std::stoll(db.Scalar(holder)), role_key, std::stoll(role));
}

boost::json::value Console::Call(const std::string& method, const std::string& target, const std::string& body) {
  return CallAs(admin_token_, method, target, body);
}

// A missing answer also ends as null: ExchangeAs then returns an empty body, which does not parse.
boost::json::value Console::CallAs(const std::string& token, const std::string& method, const std::string& target,
                                   const std::string& body) {
  const HttpResponse r = ExchangeAs(token, method, target, body);
  boost::system::error_code ec;
  auto v = boost::json::parse(r.body, ec);
  return ec ? boost::json::value(nullptr) : v;
}

HttpResponse Console::Exchange(const std::string& method, const std::string& target, const std::string& body) {
  return ExchangeAs(admin_token_, method, target, body);
}

HttpResponse Console::ExchangeAs(const std::string& token, const std::string& method, const std::string& target,
                                 const std::string& body) {
  HeaderList headers;
  // An empty token sends no Authorization header at all, which lets a test act as a caller who is
  // not logged in.
  if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  auto r = e2e::Call(server_->port(), method, target, headers, body);
  if (!r) {
    ADD_FAILURE() << method << " " << target << ": no answer";
    return {};
  }
  return *r;
}

std::string GameConf(const std::string& global_url, const std::string& global_db, const std::string& statics_url,
                     const std::string& statics_db, const boost::json::array& servers) {
  return boost::json::serialize(boost::json::object{{"GlobalMongoDBUrl", global_url},
                                                    {"GlobalDb", global_db},
                                                    {"StaticsMongoDbUrl", statics_url},
                                                    {"StaticsDb", statics_db},
                                                    {"NatsAddr", "nats://127.0.0.1:1"},
                                                    {"GsDbs", servers}});
}

}  // namespace e2e
