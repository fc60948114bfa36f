// The console users and the caller's own account on MariaDB and PostgreSQL:
// create, login, update, status, reset, delete, data scopes, the own
// password, the avatar, "/getinfo", and names kept unique across two
// server processes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "tcp_proxy.h"
#include "wait.h"

namespace {

namespace json = boost::json;
using e2e::Msg;

// `password_member` is pasted in as it stands, between the username and nickName, so it is either
// empty or one whole member with its trailing comma, such as `"password":"p1",`. That lets a test
// leave the password out or spell the member's name with escapes.
std::string user_body(const std::string& name, const std::string& password_member) {
  return R"({"username":")" + name + "\"," + password_member +
         R"("nickName":"N","phone":"1","email":"x","deptId":1,"roleId":1,"status":"2","remark":"r0"})";
}
// Neither value is JSON-escaped here, so a quote or backslash in the name or password would change
// the body's structure.
std::string with_password(const std::string& name, const std::string& password) {
  return user_body(name, R"("password":")" + password + "\",");
}

// The same text goes into the request's Content-Type header and into the body that avatar_form
// builds; if the two differ, the parts can't be found. The body's delimiter lines put two more
// dashes in front of it.
constexpr std::string_view kAvatarBoundary = "----e2eAvatar51c9";
using e2e::kNoLongerValid;

// Each file becomes one part under the same field name, declared as image/jpeg whatever its file
// name or bytes are. An empty list leaves just the closing delimiter: a form that carries no file.
std::string avatar_form(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string body;
  for (const auto& [filename, bytes] : files)
    body += "--" + std::string(kAvatarBoundary) + "\r\nContent-Disposition: form-data; name=\"upload[]\"; filename=\"" +
            filename + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + bytes + "\r\n";
  return body + "--" + std::string(kAvatarBoundary) + "--\r\n";
}

// Data scopes on: the seeded admin's scope "1" filters nothing.
class UserArea : public e2e::AreaTest {
 protected:
  // The avatar address set here is the one the getinfo test expects for the admin. The text is
  // YAML, so its leading spaces and line breaks count.
  void SetUp() override {
    Start({.extra_settings = "  extend:\n    defaultavatar: https://avatars.example/default.png\n", .enabledp = true});
  }
  // Sends as the admin, user 1, which is why rows made through it have create_by 1. The uniqueness
  // test calls it from many threads at once.
  json::value create(const std::string& body) { return call("POST", "/api/v1/sys-user", body); }
  // Looks at live rows only, so after a name is deleted and created again it gives the new user's
  // id. A name without a live row gives 0, which the tests use to check that a create left nothing
  // behind.
  int64_t id_of(const std::string& name) {
    return count("SELECT user_id FROM sys_user WHERE username = '" + name + "' AND deleted_at IS NULL");
  }
  // Reads by id without the deleted_at filter. The column name is pasted into the SQL, so it must
  // be one that both databases accept unquoted.
  std::string stored(const std::string& column, int64_t id) {
    return scalar("SELECT " + column + " FROM sys_user WHERE user_id = " + std::to_string(id));
  }
  // Judges a login by the presence of a token in the answer and not by its code, so a refusal of
  // whatever kind reads as false. The empty first argument stands where other calls pass a bearer
  // token.
  bool logs_in(const std::string& name, const std::string& password) {
    auto a =
        console_->CallAs("", "POST", "/api/v1/login",
                         R"({"username":")" + name + R"(","password":")" + password + R"(","code":"0","uuid":"u"})");
    return a.is_object() && a.as_object().contains("token");
  }
  // Everything the server has logged: its output and its log files.
  std::string logged() {
    std::string all = console_->server().Out() + console_->server().Err();
    const std::filesystem::path logs = console_->server().dir() + "/temp/logs";
    // recursive_directory_iterator throws on a path that doesn't exist, so a server without a log
    // directory gives its output alone.
    if (!std::filesystem::exists(logs)) return all;
    for (const auto& f : std::filesystem::recursive_directory_iterator(logs)) {
      // The walk yields directories too, and those can't be read as a stream.
      if (!f.is_regular_file()) continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }
  // A role of data scope `scope` (role key "scoped<id>").
  // Role `id` of data scope `scope`, keyed "scoped<id>" unless `key` says.
  void add_role(int64_t id, const std::string& scope, const std::string& key = {}) {
    db().Exec(
        "INSERT INTO sys_role (role_id, role_name, status, role_key, role_sort, flag, remark, admin, data_scope, "
        "create_by, update_by, created_at, updated_at) VALUES (" +
        std::to_string(id) + ", 'r', '2', '" + (key.empty() ? "scoped" + std::to_string(id) : key) +
        "', 1, '', '', FALSE, '" + scope + "', 1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
  }
  // A user of `role_id` in `dept_id` created by the admin; its id.
  int64_t add_user(const std::string& name, int64_t role_id, int64_t dept_id) {
    auto a =
        create(R"({"username":")" + name + R"(","password":"p1","nickName":"N","phone":"1","email":"x","deptId":)" +
               std::to_string(dept_id) + R"(,"roleId":)" + std::to_string(role_id) + R"(,"status":"2"})");
    EXPECT_EQ(Msg(a), "创建成功") << a;
    return id_of(name);
  }
};

TEST_P(UserArea, CreateLogsInKeepsNamesUniqueAndFreesDeletedNames) {
  auto made = create(with_password("u1", "p1"));
  EXPECT_EQ(Msg(made), "创建成功");
  // The create answer carries 0 and not the new id, so the tests look the id up by name.
  EXPECT_EQ(made.at("data"), 0);
  EXPECT_TRUE(logs_in("u1", "p1"));
  EXPECT_FALSE(logs_in("u1", "p2"));
  const int64_t u1 = id_of("u1");
  // "$2a$10$" is the head of a bcrypt hash: variant 2a, cost 10.
  EXPECT_TRUE(stored("password", u1).starts_with("$2a$10$"));
  EXPECT_EQ(stored("create_by", u1), "1");

  auto again = create(with_password("u1", "p9"));
  EXPECT_EQ(again.at("code"), 500);
  EXPECT_EQ(Msg(again), "用户名已存在！");

  std::vector<std::thread> creators;
  // Sized before the threads start and never resized while they run. Each thread writes its own
  // element, so no lock is needed, and the joins come before the first read.
  std::vector<std::string> answers(20);
  for (size_t i = 0; i < answers.size(); ++i)
    creators.emplace_back([&, i] { answers[i] = Msg(create(with_password("racer", "p1"))); });
  for (auto& t : creators) t.join();
  // Rows and answers are counted separately: one row with two successes would mean a caller was
  // told of a user that doesn't exist, and two rows would mean the name check let a race through.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sys_user WHERE username = 'racer' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "创建成功"), 1);

  EXPECT_EQ(Msg(call("DELETE", "/api/v1/sys-user", R"({"ids":[)" + std::to_string(u1) + "]}")), "删除成功");
  EXPECT_FALSE(logs_in("u1", "p1"));
  // The name is free again because the uniqueness check looks past deleted rows. The new password
  // differs from the old one, so the login below proves that the new row is the one being read.
  EXPECT_EQ(Msg(create(with_password("u1", "p2"))), "创建成功");
  EXPECT_TRUE(logs_in("u1", "p2"));
}

TEST_P(UserArea, RefusedAndMissingPasswordsAndResets) {
  // bcrypt takes at most 72 bytes, so 73 is the shortest length that must be refused. Cutting it
  // silently would let different passwords with the same first 72 bytes log in.
  const std::string long_password(73, 'a');
  auto refused = create(with_password("long", long_password));
  EXPECT_EQ(refused.at("code"), 500);
  EXPECT_EQ(Msg(refused), "bcrypt: the password is longer than 72 bytes");
  EXPECT_EQ(id_of("long"), 0);

  // No password: an empty column that no login accepts, until a reset.
  ASSERT_EQ(Msg(create(user_body("nopw", ""))), "创建成功");
  const int64_t nopw = id_of("nopw");
  EXPECT_EQ(stored("password", nopw), "");
  EXPECT_FALSE(logs_in("nopw", ""));
  EXPECT_FALSE(logs_in("nopw", "x"));

  ASSERT_EQ(Msg(create(with_password("u1", "p1"))), "创建成功");
  const int64_t u1 = id_of("u1");
  // Kept from before the refused reset, to show that a refusal leaves the stored hash untouched
  // and the old password working.
  const std::string hash = stored("password", u1);
  const std::string salt_before = stored("salt", u1);
  auto too_long = call("PUT", "/api/v1/user/pwd/reset",
                       R"({"userId":)" + std::to_string(u1) + R"(,"password":")" + long_password + "\"}");
  EXPECT_EQ(too_long.at("code"), 500);
  EXPECT_EQ(Msg(too_long), "bcrypt: the password is longer than 72 bytes");
  EXPECT_EQ(stored("password", u1), hash);
  EXPECT_TRUE(logs_in("u1", "p1"));

  auto reset = call("PUT", "/api/v1/user/pwd/reset",
                    R"({"userId":)" + std::to_string(nopw) + R"(,"password":"Fr3sh-Reset-Pw"})");
  EXPECT_EQ(Msg(reset), "更新成功");
  // Unlike create, a reset answers the id of the user it changed.
  EXPECT_EQ(reset.at("data"), nopw);
  EXPECT_TRUE(logs_in("nopw", "Fr3sh-Reset-Pw"));
  // The reset body holds no nickName, and the stored one must survive: a reset may not write the
  // members it wasn't given as blanks.
  EXPECT_EQ(stored("nick_name", nopw), "N");
  EXPECT_EQ(stored("salt", u1), salt_before);

  // The first two bodies fail on a member, a zero id and an absent password, and the message names
  // that member. The third is well formed and fails because no row has its id.
  struct Case {
    std::string body, msg;
  } cases[] = {
      {R"({"userId":0,"password":"x"})", "invalid parameter: UserId"},
      {R"({"userId":5})", "invalid parameter: Password"},
      {R"({"userId":999999,"password":"x"})", "record not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(Msg(call("PUT", "/api/v1/user/pwd/reset", c.body)), c.msg) << c.body;

  // Neither a password nor a hash reaches a log line.
  const std::string log = logged();
  // Without this check the search below would also pass on a log that is empty or was read from
  // the wrong place.
  EXPECT_NE(log.find("longer than 72 bytes"), std::string::npos) << "the refusals are logged";
  // The hash of "nopw" is read now, after its reset, so it is the new one; `hash` is that of u1,
  // whose reset was refused.
  for (const std::string& secret : {long_password, std::string("Fr3sh-Reset-Pw"), hash, stored("password", nopw)})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_P(UserArea, UpdateKeepsEmptyFieldsAndThePasswordStatusLocksOut) {
  ASSERT_EQ(Msg(create(with_password("u1", "p1"))), "创建成功");
  const int64_t u1 = id_of("u1");
  const std::string hash = stored("password", u1);
  // One body tests three rules: filled members are written, the empty remark and status keep their
  // stored "r0" and "2", and the password is ignored, since this route must not change it.
  auto changed = call(
      "PUT", "/api/v1/sys-user",
      R"({"userId":)" + std::to_string(u1) +
          R"(,"username":"u1","nickName":"Renamed","phone":"2","email":"y","deptId":1,"remark":"","status":"","password":"other"})");
  EXPECT_EQ(Msg(changed), "更新成功");
  EXPECT_EQ(changed.at("data"), u1);
  EXPECT_EQ(stored("nick_name", u1), "Renamed");
  EXPECT_EQ(stored("remark", u1), "r0");
  EXPECT_EQ(stored("status", u1), "2");
  EXPECT_EQ(stored("password", u1), hash);
  EXPECT_TRUE(logs_in("u1", "p1"));

  auto missing = call("PUT", "/api/v1/sys-user",
                      R"({"userId":999999,"username":"u","nickName":"n","phone":"1","email":"e","deptId":1})");
  EXPECT_EQ(missing.at("code"), 500);
  EXPECT_EQ(Msg(missing), "record not found");

  // Taken after the update above, so that just the status change lies between the two readings.
  const std::string updated_at = stored("updated_at", u1);
  auto status = call("PUT", "/api/v1/user/status", R"({"userId":)" + std::to_string(u1) + R"(,"status":"1"})");
  EXPECT_EQ(Msg(status), "更新成功");
  EXPECT_EQ(stored("status", u1), "1");
  EXPECT_EQ(stored("update_by", u1), "1");
  // The status route records who made the change in update_by but leaves updated_at as it was.
  EXPECT_EQ(stored("updated_at", u1), updated_at);
  // The password is still right; status "1" alone keeps the user out, where "2" let it in.
  EXPECT_FALSE(logs_in("u1", "p1"));
}

TEST_P(UserArea, ARenameToAnotherLiveUsersNameIsRefused) {
  ASSERT_EQ(Msg(create(with_password("u1", "p1"))), "创建成功");
  ASSERT_EQ(Msg(create(with_password("u2", "p2"))), "创建成功");
  const int64_t u2 = id_of("u2");
  // Sends a full update of u2 in which nothing but the username varies, so a refusal can only come
  // from the name.
  auto rename = [&](const std::string& name) {
    return call("PUT", "/api/v1/sys-user",
                R"({"userId":)" + std::to_string(u2) + R"(,"username":")" + name +
                    R"(","nickName":"N","phone":"1","email":"x","deptId":1})");
  };
  auto taken = rename("u1");
  EXPECT_EQ(taken.at("code"), 500);
  EXPECT_EQ(Msg(taken), "用户名已存在！");
  EXPECT_EQ(stored("username", u2), "u2");
  EXPECT_TRUE(logs_in("u1", "p1"));
  // A free name, and the own name again, are no rename onto another user.
  EXPECT_EQ(Msg(rename("u3")), "更新成功");
  // The second call finds the name held by u2 itself. A check that didn't leave out the user being
  // updated would refuse every save that keeps the name.
  EXPECT_EQ(Msg(rename("u3")), "更新成功");
  // The login works under the new name with u2's old password, so the rename kept the hash.
  EXPECT_TRUE(logs_in("u3", "p2"));
}

TEST_P(UserArea, ReadsShowNoSecretsAndListsFilterByDepartmentPath) {
  // Paths list a department's ancestors and itself between slashes. Departments 11 and 21 lie
  // under 1, as in "/0/1/11/", while 30 hangs directly under 0.
  db().Exec(
      "INSERT INTO sys_dept (dept_id, parent_id, dept_path, dept_name, sort, status) VALUES "
      "(11, 1, '/0/1/11/', 'd11', 1, 2), (21, 1, '/0/1/21/', 'd21', 1, 2), (30, 0, '/0/30/', 'd30', 1, 2)");
  for (auto [name, dept] : {std::pair{"in11", 11}, {"in21", 21}, {"in30", 30}})
    ASSERT_EQ(Msg(create(R"({"username":")" + std::string(name) +
                         R"(","password":"p1","nickName":"N","phone":"1","email":"x","deptId":)" +
                         std::to_string(dept) + R"(,"roleId":1,"postId":2,"status":"2"})")),
              "创建成功");

  // Filtering by department 1 takes in everyone whose department path runs through it: the admin,
  // in11 and in21. The user in30, with path "/0/30/", stays out. The order by name makes the
  // comparison below exact.
  auto page = call("GET", "/api/v1/sys-user?deptId=1&usernameOrder=asc");
  ASSERT_EQ(Msg(page), "查询成功") << page;
  std::vector<std::string> names;
  for (const auto& u : page.at("data").at("list").as_array()) {
    names.emplace_back(u.at("username").as_string());
    EXPECT_FALSE(u.as_object().contains("password"));
    EXPECT_FALSE(u.as_object().contains("salt"));
    // deptIds is an array that holds the one department of the user.
    EXPECT_EQ(u.at("deptIds"), (json::array{u.at("deptId")}));
    EXPECT_EQ(u.at("dept").at("deptId"), u.at("deptId"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"admin", "in11", "in21"}));
  EXPECT_EQ(page.at("data").at("count"), 3);
  // The count is that of all matches and not of the page: the admin and the three users made here
  // give 4, though the page holds one row.
  EXPECT_EQ(call("GET", "/api/v1/sys-user?pageSize=1").at("data").at("count"), 4);
  // Text filters on number columns, and the other search keys.
  struct Case {
    std::string query;
    int64_t count;
  } cases[] = {{"roleId=1&postId=2", 3},     {"postId=3", 0},
               {"username=in1&status=2", 1}, {"username=in&nickName=N&phone=1&email=x", 3},
               {"username=in&sex=0", 0},     {"userId=1", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(call("GET", "/api/v1/sys-user?" + c.query).at("data").at("count"), c.count) << c.query;

  const int64_t id = id_of("in21");
  auto one = call("GET", "/api/v1/sys-user/" + std::to_string(id));
  EXPECT_EQ(Msg(one), "查询成功");
  EXPECT_EQ(one.at("data").at("postIds"), (json::array{2}));
  // The single read leaves dept null, whereas each row of the list carries its department; a
  // client that needs the department's name gets it from the list or the profile.
  EXPECT_EQ(one.at("data").at("dept"), nullptr);
  EXPECT_FALSE(one.at("data").as_object().contains("password"));

  // The token names the user in21 itself, so the profile must show department 21 and post 2, whose
  // seeded code is "PM".
  auto profile = console_->CallAs(e2e::Console::TokenFor(id, "admin", 1), "GET", "/api/v1/user/profile");
  EXPECT_EQ(Msg(profile), "查询成功");
  EXPECT_EQ(profile.at("data").at("user").at("dept").at("deptName"), "d21");
  EXPECT_EQ(profile.at("data").at("roles").at(0).at("roleKey"), "admin");
  EXPECT_EQ(profile.at("data").at("posts").at(0).at("postCode"), "PM");
  // A token of a user no row has is refused before the profile is read.
  auto gone = console_->CallAs(e2e::Console::TokenFor(999999, "admin", 1), "GET", "/api/v1/user/profile");
  EXPECT_EQ(gone, json::parse(kNoLongerValid));
}

TEST_P(UserArea, DeleteAnswersTheIdsItAimedAt) {
  for (const char* name : {"d3", "d4"}) ASSERT_EQ(Msg(create(with_password(name, "p"))), "创建成功");
  const int64_t a = id_of("d3"), b = id_of("d4");
  auto removed = call("DELETE", "/api/v1/sys-user", R"({"ids":[)" + std::to_string(a) + "," + std::to_string(b) + "]}");
  EXPECT_EQ(Msg(removed), "删除成功");
  // The answer repeats the ids in the order given, followed by the id from the path, which is 0
  // because this route has none.
  EXPECT_EQ(removed.at("data"), (json::array{a, b, 0}));
  auto read = call("GET", "/api/v1/sys-user/" + std::to_string(a));
  // Reading a deleted user gives 422, not the 500 that the delete route answers for ids without a
  // live user.
  EXPECT_EQ(read.at("code"), 422);
  EXPECT_EQ(Msg(read), "查询失败");

  // Ids of no live user, a single unknown id, and no id at all.
  for (const std::string& body :
       {R"({"ids":[)" + std::to_string(a) + ",999999]}", std::string(R"({"id":999999})"), std::string()}) {
    // The three bodies are a list of one deleted and one unknown id, a single unknown id, and an
    // empty body. Nothing is deleted in these cases, and the answer has to say so rather than
    // report success.
    auto r = call("DELETE", "/api/v1/sys-user", body);
    EXPECT_EQ(r.at("code"), 500) << body;
    EXPECT_EQ(Msg(r), "无权删除该数据") << body;
  }
}

// A list as long as a body may carry (65,534 ids: with the path id, one
// key per placeholder PostgreSQL allows in a statement) with live users
// at its start, across the first batch boundary and at its end: exactly
// they are deleted, and the answer is the whole list.
TEST_P(UserArea, DeleteOfAListAtTheValueCapDeletesExactlyItsUsers) {
  for (const char* name : {"cap0", "cap1", "cap2", "cap3", "kept"})
    ASSERT_EQ(Msg(create(with_password(name, "p"))), "创建成功");
  constexpr std::size_t kIds = 65534;
  std::vector<int64_t> ids(kIds);
  // Filler ids start at ten million, far above those the database gives to the users made here, so
  // they match no row.
  for (std::size_t i = 0; i < kIds; ++i) ids[i] = 10'000'000 + static_cast<int64_t>(i);
  // Positions 999 and 1000 are the last of one batch of 1,000 and the first of the next. An error
  // of one at the boundary would skip a user there, and the first and last positions do the same
  // for the ends of the list.
  const std::size_t at[] = {0, 999, 1000, kIds - 1};
  std::vector<int64_t> doomed;
  for (std::size_t k = 0; k < std::size(at); ++k) {
    ids[at[k]] = id_of("cap" + std::to_string(k));
    doomed.push_back(ids[at[k]]);
  }
  // This live user is not in the list. It must survive, so a delete that reaches beyond the given
  // ids shows up.
  const int64_t kept = id_of("kept");
  std::string body = R"({"ids":[)";
  for (std::size_t i = 0; i < kIds; ++i) body += (i ? "," : "") + std::to_string(ids[i]);
  body += "]}";

  auto removed = call("DELETE", "/api/v1/sys-user", body);
  // On failure just the code is printed, since the whole answer may hold tens of thousands of ids.
  ASSERT_EQ(Msg(removed), "删除成功") << removed.at("code");
  json::array expected(ids.begin(), ids.end());
  // The path id again, 0 here, which the server adds behind the ids of the body.
  expected.push_back(0);
  EXPECT_EQ(removed.at("data"), expected);
  for (int64_t id : doomed)
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_user WHERE user_id = " + std::to_string(id) + " AND deleted_at IS NULL"),
              0)
        << id;
  EXPECT_EQ(id_of("kept"), kept);
}

TEST_P(UserArea, OwnPasswordChangeChecksTheOldOne) {
  ASSERT_EQ(Msg(create(with_password("u1", "p1"))), "创建成功");
  const int64_t u1 = id_of("u1");
  // The token is made for u1 directly, without a login, and names the role the user was created
  // with.
  const std::string token = e2e::Console::TokenFor(u1, "admin", 1);
  const std::string hash = stored("password", u1);
  const std::string long_password(73, 'b');
  // The first body has a wrong old password; the second has the right one and a new one of 73
  // bytes, over bcrypt's limit. Both get the same code and message, so the caller can't tell which
  // it was.
  for (const std::string& body : {std::string(R"({"oldPassword":"wrong","newPassword":"p2"})"),
                                  R"({"oldPassword":"p1","newPassword":")" + long_password + "\"}"}) {
    auto refused = console_->CallAs(token, "PUT", "/api/v1/user/pwd/set", body);
    EXPECT_EQ(refused.at("code"), 403) << body;
    EXPECT_EQ(Msg(refused), "密码修改失败") << body;
    EXPECT_EQ(stored("password", u1), hash);
  }
  auto changed = console_->CallAs(token, "PUT", "/api/v1/user/pwd/set", R"({"oldPassword":"p1","newPassword":"p2"})");
  EXPECT_EQ(Msg(changed), "密码修改成功");
  EXPECT_EQ(changed.at("data"), nullptr);
  EXPECT_TRUE(logs_in("u1", "p2"));
  EXPECT_FALSE(logs_in("u1", "p1"));
}

TEST_P(UserArea, AvatarKeepsTheLastFileOfTheForm) {
  ASSERT_EQ(Msg(create(with_password("u1", "p1"))), "创建成功");
  const int64_t u1 = id_of("u1");
  const std::string token = e2e::Console::TokenFor(u1, "admin", 1);
  // The headers are built by hand because the upload is a multipart form and its Content-Type must
  // carry the boundary.
  e2e::HeaderList headers{{"Authorization", "Bearer " + token},
                          {"Content-Type", "multipart/form-data; boundary=" + std::string(kAvatarBoundary)}};
  // The last file has a .png name and HTML bytes, yet the stored name ends in .jpg: the extension
  // doesn't follow the name that was sent. The content served back shows which of the two files
  // was kept.
  auto r = e2e::Call(console_->server().port(), "POST", "/api/v1/user/avatar", headers,
                     avatar_form({{"first.jpg", "FIRST-BYTES"}, {"second.png", "<html>second</html>"}}));
  // The call may come back without an answer, and `r` is dereferenced from here on.
  ASSERT_TRUE(r);
  const auto a = json::parse(r->body);
  ASSERT_EQ(Msg(a), "修改成功") << r->body;
  const std::string path(a.at("data").as_string());
  // A fresh random name: a version-4 UUID in its lower-case text form.
  EXPECT_TRUE(std::regex_match(
      path, std::regex("static/uploadfile/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.jpg")))
      << path;
  // The answer gives the path without a leading slash and the row stores it with one. The same
  // slash is put in front to fetch the file.
  EXPECT_EQ(stored("avatar", u1), "/" + path);
  auto file = console_->Exchange("GET", "/" + path);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "<html>second</html>");

  auto info = console_->CallAs(token, "GET", "/api/v1/getinfo");
  // A user with an avatar gets its own path here, not the default address from the settings.
  EXPECT_EQ(info.at("data").at("avatar").as_string(), "/" + path);

  // A JSON body and a form without files are both refused, and the avatar set above must still be
  // the stored one.
  for (const std::string& body : {std::string(R"({"upload[]":"x"})"), avatar_form({})}) {
    auto refused = console_->CallAs(token, "POST", "/api/v1/user/avatar", body);
    EXPECT_EQ(refused.at("code"), 500) << body;
    EXPECT_EQ(stored("avatar", u1), "/" + path);
  }
}

TEST_P(UserArea, GetInfoGivesRolePermissionsAndNeedsALiveRow) {
  auto admin = call("GET", "/api/v1/getinfo");
  ASSERT_EQ(admin.at("code"), 200) << admin;
  const auto& d = admin.at("data");
  EXPECT_EQ(d.at("roles"), (json::array{"admin"}));
  // The admin gets the one wildcard instead of a list built from menus.
  EXPECT_EQ(d.at("permissions"), (json::array{"*:*:*"}));
  EXPECT_EQ(d.at("buttons"), (json::array{"*:*:*"}));
  EXPECT_EQ(d.at("introduction"), " am a super administrator");
  EXPECT_EQ(d.at("avatar"), "https://avatars.example/default.png");
  EXPECT_EQ(d.at("userId"), 1);
  EXPECT_EQ(d.at("code"), 200);
  EXPECT_EQ(d.at("userName"), d.at("name"));

  add_role(40, "1");
  // One menu has a permission and the other an empty one. Both come back below as "a" and "", so
  // empty permissions are passed on and not filtered out.
  db().Exec(
      "INSERT INTO sys_menu (menu_id, menu_name, permission, parent_id, sort, create_by, update_by) VALUES "
      "(9001, 'm1', 'a', 0, 1, 1, 1), (9002, 'm2', '', 0, 2, 1, 1)");
  db().Exec("INSERT INTO sys_role_menu (role_id, menu_id) VALUES (40, 9001), (40, 9002)");
  const int64_t u = add_user("menus", 40, 1);
  // Role key and id match the row that add_user made; the token further down with role 999
  // doesn't.
  const std::string token = e2e::Console::TokenFor(u, "scoped40", 40);
  auto info = console_->CallAs(token, "GET", "/api/v1/getinfo");
  ASSERT_EQ(info.at("code"), 200) << info;
  EXPECT_EQ(info.at("data").at("roles"), (json::array{"scoped40"}));
  EXPECT_EQ(info.at("data").at("permissions"), (json::array{"a", ""}));
  EXPECT_EQ(info.at("data").at("buttons"), (json::array{"a", ""}));
  EXPECT_EQ(info.at("data").at("introduction"), " am a super administrator");

  // A token naming a role that is not the user's is refused before the
  // role's menus are read.
  auto ghost = console_->CallAs(e2e::Console::TokenFor(u, "ghost", 999), "GET", "/api/v1/getinfo");
  EXPECT_EQ(ghost, json::parse(kNoLongerValid));

  ASSERT_EQ(Msg(call("DELETE", "/api/v1/sys-user", R"({"ids":[)" + std::to_string(u) + "]}")), "删除成功");
  // The same token worked a moment ago. Deleting the row is enough to end it, because the user is
  // looked up again and the token's own claims don't suffice.
  auto gone = console_->CallAs(token, "GET", "/api/v1/getinfo");
  EXPECT_EQ(gone, json::parse(kNoLongerValid));
}

TEST_P(UserArea, DataScopesLimitEveryReadAndChange) {
  // Department 50's users create; scope "2" of departments {50} sees only
  // what they created, scope "5" only what the caller created.
  // Keyed "admin", so that the role check lets every route through and
  // only the scopes limit.
  add_role(42, "2", "admin");
  add_role(45, "5", "admin");
  // Ties role 42 to department 50, the set that its scope "2" is limited to.
  db().Exec("INSERT INTO sys_role_dept (role_id, dept_id) VALUES (42, 50)");
  // The maker belongs to department 50, but the two users it creates are put in department 1 by
  // user_body. What brings them into view is the department of their creator and not their own.
  const int64_t maker = add_user("maker", 1, 50);
  const std::string maker_token = e2e::Console::TokenFor(maker, "admin", 1);
  for (const char* name : {"made1", "made2"})
    ASSERT_EQ(Msg(console_->CallAs(maker_token, "POST", "/api/v1/sys-user", with_password(name, "p"))), "创建成功");
  const int64_t viewer = add_user("viewer", 42, 1);
  const int64_t own = add_user("own", 45, 1);

  auto seen =
      console_->CallAs(e2e::Console::TokenFor(viewer, "admin", 42), "GET", "/api/v1/sys-user?usernameOrder=asc");
  ASSERT_EQ(Msg(seen), "查询成功") << seen;
  std::vector<std::string> names;
  for (const auto& u : seen.at("data").at("list").as_array()) names.emplace_back(u.at("username").as_string());
  // The maker and the viewer are missing although one of them is in department 50: the admin
  // created both, and the admin is not of that department.
  EXPECT_EQ(names, (std::vector<std::string>{"made1", "made2"}));
  EXPECT_EQ(seen.at("data").at("count"), 2);

  const std::string own_token = e2e::Console::TokenFor(own, "admin", 45);
  const std::string hash = stored("password", own);
  // The old password is right, yet the change is refused: the admin created this user, so under
  // scope "5" its own row is out of its reach. The avatar upload below fails for the same reason.
  auto pwd = console_->CallAs(own_token, "PUT", "/api/v1/user/pwd/set", R"({"oldPassword":"p1","newPassword":"p2"})");
  EXPECT_EQ(pwd.at("code"), 403);
  EXPECT_EQ(Msg(pwd), "密码修改失败");
  EXPECT_EQ(stored("password", own), hash);
  e2e::HeaderList headers{{"Authorization", "Bearer " + own_token},
                          {"Content-Type", "multipart/form-data; boundary=" + std::string(kAvatarBoundary)}};
  auto avatar =
      e2e::Call(console_->server().port(), "POST", "/api/v1/user/avatar", headers, avatar_form({{"a.jpg", "bytes"}}));
  ASSERT_TRUE(avatar);
  EXPECT_EQ(json::parse(avatar->body).at("code"), 500) << avatar->body;
  EXPECT_EQ(stored("avatar", own), "");
  const std::string made1 = std::to_string(id_of("made1"));
  // made1 was created by the maker, so it is out of scope here as well. Each route answers in its
  // own way: 422 for the read, a refusal for the delete, and "record not found" for the status
  // change.
  EXPECT_EQ(console_->CallAs(own_token, "GET", "/api/v1/sys-user/" + made1).at("code"), 422);
  EXPECT_EQ(Msg(console_->CallAs(own_token, "DELETE", "/api/v1/sys-user", R"({"ids":[)" + made1 + "]}")),
            "无权删除该数据");
  EXPECT_EQ(
      Msg(console_->CallAs(own_token, "PUT", "/api/v1/user/status", R"({"userId":)" + made1 + R"(,"status":"1"})")),
      "record not found");
}

// Runs every test of the suite once per database; the fixture takes the parameter to choose the
// server.
INSTANTIATE_TEST_SUITE_P(Servers, UserArea, ::testing::Values("mysql", "postgres"));

// Every line logged, the statement log of the list and the single read
// among them.
class UserAreaFullLog : public UserArea {
 protected:
  // Replaces the SetUp of UserArea, so the default avatar isn't set here. Deriving from UserArea
  // shares its helpers but doesn't run its tests again, since those are registered for that suite
  // alone.
  void SetUp() override { Start({.enabledp = true, .log_level = "debug"}); }
};

TEST_P(UserAreaFullLog, NoPasswordOrHashReachesALogLine) {
  ASSERT_EQ(Msg(create(with_password("u1", "Cr3ate-Pw-1"))), "创建成功");
  const int64_t u1 = id_of("u1");
  const std::string token = e2e::Console::TokenFor(u1, "admin", 1);
  // Hashes are collected right after each change, because the next change overwrites the column
  // and the earlier hash could no longer be read.
  std::vector<std::string> secrets{"Cr3ate-Pw-1", stored("password", u1)};

  EXPECT_EQ(
      Msg(call("PUT", "/api/v1/user/pwd/reset", R"({"userId":)" + std::to_string(u1) + R"(,"password":"Res3t-Pw-2"})")),
      "更新成功");
  secrets.insert(secrets.end(), {"Res3t-Pw-2", stored("password", u1)});
  auto wrong = console_->CallAs(token, "PUT", "/api/v1/user/pwd/set",
                                R"({"oldPassword":"Wr0ng-Old-4","newPassword":"Never-Set-5"})");
  EXPECT_EQ(wrong.at("code"), 403);
  // The passwords of a refused change count too: the wrong guess and the new one that was never
  // stored.
  secrets.insert(secrets.end(), {"Wr0ng-Old-4", "Never-Set-5"});
  EXPECT_EQ(Msg(console_->CallAs(token, "PUT", "/api/v1/user/pwd/set",
                                 R"({"oldPassword":"Res3t-Pw-2","newPassword":"Own-Ch4nge-3"})")),
            "密码修改成功");
  secrets.insert(secrets.end(), {"Own-Ch4nge-3", stored("password", u1)});

  EXPECT_EQ(Msg(call("GET", "/api/v1/sys-user?username=u1")), "查询成功");
  EXPECT_EQ(Msg(call("GET", "/api/v1/sys-user/" + std::to_string(u1))), "查询成功");
  EXPECT_EQ(Msg(console_->CallAs(token, "GET", "/api/v1/user/profile")), "查询成功");
  // The login comes before the log is read, so that its request, which carries the password in
  // clear, is covered by the search.
  EXPECT_TRUE(logs_in("u1", "Own-Ch4nge-3"));

  const std::string log = logged();
  // Shows that statement logging was on and reached the user table; otherwise finding no secret
  // would prove nothing.
  EXPECT_NE(log.find("[sql]"), std::string::npos) << "the statements are logged";
  EXPECT_NE(log.find("sys_user"), std::string::npos) << "the statements are logged";
  for (const auto& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

INSTANTIATE_TEST_SUITE_P(Servers, UserAreaFullLog, ::testing::Values("mysql", "postgres"));

// Every request recorded: its log line at level info, and its rows in both
// operation logs.
class UserAreaRecorded : public UserArea {
 protected:
  void SetUp() override { Start({.enableddb = true, .enabledp = true, .log_level = "info"}); }
};

// A member name written with an escape binds as the name it decodes to, and
// a password may come in the query: neither reaches a log line or a row.
TEST_P(UserAreaRecorded, PasswordsInEscapedNamesOrTheQueryStayMasked) {
  ASSERT_EQ(Msg(create(user_body("esc", R"("pass\u0077ord":"EscSecret#43",)"))), "创建成功");
  EXPECT_TRUE(logs_in("esc", "EscSecret#43"));
  const std::string token = e2e::Console::TokenFor(id_of("esc"), "admin", 1);
  // "%23" is the encoded "#", so the old password decodes to "EscSecret#43". The answer isn't
  // looked at, as the test is about what the request leaves behind.
  console_->CallAs(token, "PUT", "/api/v1/user/pwd/set?oldPassword=EscSecret%2343&newPassword=QuerySecret-44");

  // Both logs' rows as "address body" lines.
  const auto rows = [&](const std::string& query) {
    std::string out;
    for (const auto& r : db().Rows(query)) out += r.at(0) + " " + r.at(1) + "\n";
    return out;
  };
  // PostgreSQL folds unquoted names to lower case, so mixed-case columns need double quotes there,
  // while MariaDB quotes names with backticks.
  const std::string columns = postgres() ? R"("ReqUrl", "Content")" : "`ReqUrl`, `Content`";
  std::string opera, operate;
  // The space at the end is the separator that `rows` puts after the address, so the match covers
  // the address up to its end and nothing may follow the mask.
  const std::string set_url = "/api/v1/user/pwd/set?oldPassword=******&newPassword=****** ";
  // The rows may appear after the answer, so both logs are polled every 50 ms for up to 5 s. Each
  // round refills `opera` and `operate`, and the checks below use the contents of the last one.
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        opera = rows("SELECT oper_url, oper_param FROM sys_opera_log");
        operate = rows("SELECT " + columns + " FROM operate_logs");
        return opera.find(set_url) != std::string::npos && operate.find(set_url) != std::string::npos;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(50)))
      << "the masked address is recorded in both logs:\n"
      << opera << operate;
  const std::string log = logged();
  EXPECT_NE(log.find("newPassword=******"), std::string::npos) << "the request's line is logged";
  // Cut off before the "#", so that one search finds the old password both in its decoded form and
  // in the percent-encoded form of the query.
  for (const char* secret : {"EscSecret", "QuerySecret"}) {
    EXPECT_EQ(opera.find(secret), std::string::npos) << secret;
    EXPECT_EQ(operate.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  // The value is masked while the member's name stays as it was sent, escape included, so masking
  // doesn't rewrite the rest of the body.
  EXPECT_NE(operate.find(R"("pass\u0077ord":"******")"), std::string::npos) << operate;
}

// A reset body that no parser reads as JSON (cut short, nested deeper than
// any parser goes, a name written with escapes) is refused, and its password
// reaches neither the log line nor a row of either operation log.
TEST_P(UserAreaRecorded, PasswordsInBodiesThatAreNoJsonStayMasked) {
  const std::string user = std::to_string(add_user("broken", 1, 1));
  // The brackets are balanced, so the body built with it is complete JSON that can fail on nothing
  // but its depth of 2,000.
  const std::string deep = std::string(2000, '[') + "1" + std::string(2000, ']');
  // In order: the closing brace is missing; the text ends inside the password; the nesting is too
  // deep but closed; the password sits inside 3,000 open brackets; the name is escaped and the
  // brace is missing. Each password contains "SECRET", so one search covers them.
  const std::vector<std::string> bodies{
      R"({"userId":)" + user + R"(,"password":"SECRET-BAD-ggg")",
      R"({"userId":)" + user + R"(,"password":"SECRET-BAD-open)",
      R"({"userId":)" + user + R"(,"d":)" + deep + R"(,"password":"SECRET-DEEP-1"})",
      R"({"userId":)" + user + R"(,"d":)" + std::string(3000, '[') + R"({"password":"SECRET-DEEP-2")",
      R"({"userId":)" + user + R"(,"\u0070ass\u0077ord":"SECRET-ESC-3")",
  };
  const std::string before = stored("password", id_of("broken"));
  // Sent one after the other, so the rows ordered by their ids line up with `bodies` by index.
  for (const auto& body : bodies) call("PUT", "/api/v1/user/pwd/reset", body);
  EXPECT_EQ(stored("password", id_of("broken")), before) << "no body was read";
  EXPECT_TRUE(logs_in("broken", "p1"));

  const std::string columns = postgres() ? R"("Content")" : "`Content`";
  const auto texts = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& r : db().Rows(query)) out.push_back(r.at(0));
    return out;
  };
  std::vector<std::string> opera, operate;
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        opera = texts("SELECT oper_param FROM sys_opera_log WHERE oper_url = '/api/v1/user/pwd/reset' ORDER BY id");
        operate = texts("SELECT " + columns + " FROM operate_logs WHERE " + (postgres() ? R"("ReqUrl")" : "`ReqUrl`") +
                        " = '/api/v1/user/pwd/reset' ORDER BY uid");
        // Both logs must be complete before they are compared, as `opera[i]` and `operate[i]` are
        // read for each body below.
        return opera.size() == bodies.size() && operate.size() == bodies.size();
      },
      std::chrono::seconds(5), std::chrono::milliseconds(50)))
      << "one row per reset in each log: " << opera.size() << " and " << operate.size();
  const std::string log = logged();
  for (size_t i = 0; i < bodies.size(); ++i) {
    // The pattern begins with the quote that closes the member's name, so the mask stands as that
    // member's value. It also ends in a quote, which holds even for the body that was cut inside
    // its password. Messages show 80 characters because the deep bodies run to thousands.
    EXPECT_NE(operate[i].find(R"(":"******")"), std::string::npos) << operate[i].substr(0, 80);
    EXPECT_EQ(opera[i], operate[i]) << "both logs keep the same text";
    EXPECT_EQ(operate[i].find("SECRET"), std::string::npos) << operate[i].substr(0, 80);
  }
  EXPECT_NE(log.find(R"(\u0070ass\u0077ord":"******)"), std::string::npos) << "the request's line is logged";
  const size_t leak = log.find("SECRET");
  // The condition keeps npos away from substr, which throws when the start lies past the end of
  // the text.
  EXPECT_EQ(leak, std::string::npos) << log.substr(leak == std::string::npos ? 0 : leak, 40);
}

INSTANTIATE_TEST_SUITE_P(Servers, UserAreaRecorded, ::testing::Values("mysql", "postgres"));

// Two server processes on one console database whose settings name one
// locker Redis: creates of one user name, or of one role key, sent at the
// same moment through both leave exactly one.
class UniqueAcrossInstances : public e2e::AreaTest {
 protected:
  void SetUp() override {
    const std::string locker = "  locker: {redis: {addr: '" + e2e::RequiredEnv("BRANDEL_REDIS_ADDR") + "'}}\n";
    // Must come first, because it brings up the database that the second server's settings are
    // then built on.
    Start({.extra_settings = locker});
    e2e::BrandelServer::Options o;
    o.port = e2e::FreePort();
    // The second server gets the same database and the same locker text and differs in its port.
    // With separate lockers the two processes would not exclude each other.
    o.settings = e2e::DefaultSettingsOn(db(), o.port, "dev", locker);
    second_ = std::make_unique<e2e::BrandelServer>(std::move(o));
    ASSERT_TRUE(second_->Start()) << second_->Out() << second_->Err();
  }
  // The message of a POST of `body` to `target` on the first or the second.
  std::string post(bool second, const std::string& target, const std::string& body) {
    if (!second) return Msg(call("POST", target, body));
    auto r =
        e2e::Call(second_->port(), "POST", target,
                  {{"Authorization", "Bearer " + console_->admin_token()}, {"Content-Type", "application/json"}}, body);
    if (!r) return "no answer";
    boost::system::error_code ec;
    // The overload with an error code doesn't throw on a body that isn't JSON; an exception
    // leaving a sender thread would end the whole test program.
    auto v = json::parse(r->body, ec);
    return ec ? r->body : Msg(v);
  }

  std::unique_ptr<e2e::BrandelServer> second_;
};

TEST_P(UniqueAcrossInstances, OneOfTheSameNameCreatedThroughBothAtOnceIsMade) {
  struct Case {
    const char* what;
    std::string target;
    std::function<std::string(const std::string&)> body;
    std::string live;  // the live rows holding the value, with %s for it
    std::string taken;
  } cases[] = {
      {"a user name", "/api/v1/sys-user", [](const std::string& v) { return with_password(v, "p1"); },
       "SELECT COUNT(*) FROM sys_user WHERE deleted_at IS NULL AND username = '%s'", "用户名已存在！"},
      {"a role key", "/api/v1/role",
       [](const std::string& v) { return R"({"roleName":"T","roleKey":")" + v + R"(","menuIds":[]})"; },
       "SELECT COUNT(*) FROM sys_role WHERE deleted_at IS NULL AND role_key = '%s'",
       "创建失败,roleKey已存在，需更换在提交！"},
  };
  // Five rounds of eight requests for each case, four to each server, since a single round might
  // miss the race by chance.
  constexpr int kRounds = 5, kPerServer = 4;
  for (const auto& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      // A new value each round, "twin0" to "twin4", because the row of the round before is still
      // live. Both cases may use the same values, as they are kept in different tables.
      const std::string value = "twin" + std::to_string(round);
      std::vector<std::string> answers(2 * kPerServer);
      // Counts all eight senders, so none sends before the last thread has started; otherwise the
      // first request could be finished before the others begin.
      std::latch start(static_cast<std::ptrdiff_t>(answers.size()));
      std::vector<std::thread> senders;
      for (size_t i = 0; i < answers.size(); ++i)
        senders.emplace_back([&, i] {
          start.arrive_and_wait();
          // Odd senders use the second server and even ones the first, so the race runs across the
          // processes as well as within each.
          answers[i] = post(i % 2 == 1, c.target, c.body(value));
        });
      for (auto& t : senders) t.join();
      std::string live = c.live;
      live.replace(live.find("%s"), 2, value);
      EXPECT_EQ(count(live), 1) << c.what << " " << value;
      EXPECT_EQ(std::count(answers.begin(), answers.end(), "创建成功"), 1) << c.what << " " << value;
      // The other seven must be told that the value is taken. A lock timeout or a database error
      // would also leave one row, but it would fail here.
      EXPECT_EQ(std::count(answers.begin(), answers.end(), c.taken), static_cast<long>(answers.size()) - 1)
          << c.what << " " << value;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, UniqueAcrossInstances, ::testing::Values("mysql", "postgres"));

// The locker's Redis behind a proxy of the test's own, frozen while an
// update of a role asks for its key's lock: the update goes on guarded
// within its process, and the lock that the Redis sets once it wakes (the
// request for it waited on a socket meanwhile) is released then, so the
// next update of that key takes no longer than one does, not the lock's
// 10 s.
class NameLockThroughAFrozenRedis : public e2e::AreaTest {
 protected:
  void SetUp() override {
    // The address ends in ":port", and the digits after the last colon are what the proxy is
    // given.
    const std::string addr = e2e::RequiredEnv("BRANDEL_REDIS_ADDR");
    proxy_ = std::make_unique<testsupport::TcpProxy>(std::stoi(addr.substr(addr.rfind(':') + 1)));
    // The proxy has to exist before the server starts, because the server's settings name the
    // proxy's address and not that of the Redis.
    Start({.extra_settings = "  locker: {redis: {addr: '" + proxy_->address() + "'}}\n"});
  }
  std::unique_ptr<testsupport::TcpProxy> proxy_;
};

TEST_P(NameLockThroughAFrozenRedis, TheNextUpdateOfTheKeyFindsNoLockLeftBehind) {
  // The Redis comes from the environment and can be shared, so a unique key keeps locks of other
  // tests or runs from touching this one.
  const std::string key = testsupport::UniqueName("frozen");
  const std::string body = R"({"roleName":"F","roleKey":")" + key + R"(","menuIds":[]})";
  ASSERT_EQ(Msg(call("POST", "/api/v1/role", body)), "创建成功");
  const std::string role = "/api/v1/role/" + scalar("SELECT role_id FROM sys_role WHERE role_key = '" + key + "'");

  proxy_->Stop();
  // The key is the role's own, so the update changes nothing by name but still asks for the key's
  // lock. It must succeed although the Redis doesn't reply.
  EXPECT_EQ(Msg(call("PUT", role, body)), "更新成功");  // after the locker's 3 s without a reply
  proxy_->Resume();
  // One update's time: the lock is released within a second of the wake.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Msg(call("PUT", role, body)), "更新成功");
  // The limit of 5 s lies well above one update's time and below the lock's 10 s, so an update
  // that had to wait for a left-over lock to expire would exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << console_->server().Out();
}

// The lock is kept in Redis and not in the database, yet the updates it guards run against both
// databases.
INSTANTIATE_TEST_SUITE_P(Servers, NameLockThroughAFrozenRedis, ::testing::Values("mysql", "postgres"));

}  // namespace
