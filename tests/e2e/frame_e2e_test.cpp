// The frame routes from the outside: what mode "prod" hides, the API
// document and its figures, the trailing-slash redirect of the logout,
// static files that never leave static/, and a websocket client that
// connects, hears from the hub and is closed by the disconnect route.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "harness.h"
#include "wait.h"

namespace {

using e2e::BrandelServer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Compared with the whole body, so a hidden route may not add a word of its own.
constexpr std::string_view kNotFound = "404 page not found";

// The script under static/form-generator can be reached by two routes, /form-generator/ and
// /static/form-generator/, and the mode hides only the first.
std::map<std::string, std::string> static_files() {
  return {{"static/x.js", "console.log('x');\n"},
          {"static/css/site.css", "body { margin: 0; }\n"},
          {"static/form-generator/index.js", "export default 1;\n"}};
}

// A fatal assertion needs a function returning void, so a failed start is only recorded here, with
// both outputs of the server. The caller still gets the object, and its later requests fail in
// turn.
std::unique_ptr<BrandelServer> start(const std::string& mode) {
  BrandelServer::Options options;
  options.mode = mode;
  options.files = static_files();
  auto server = std::make_unique<BrandelServer>(e2e::OnTokenDatabase(options));
  EXPECT_TRUE(server->Start()) << "stdout:\n" << server->Out() << "\nstderr:\n" << server->Err();
  return server;
}

// No answer is recorded as a failure and becomes an empty response, so callers can read the status
// and body without a check. The target is sent as given.
e2e::HttpResponse get(std::uint16_t port, std::string_view target, std::string_view method = "GET") {
  auto r = e2e::Call(port, method, target);
  EXPECT_TRUE(r) << method << " " << target << ": no answer";
  return r.value_or(e2e::HttpResponse{});
}

}  // namespace

TEST(FrameE2E, ProdHidesTheDevelopmentRoutesButKeepsInfoAndStatic) {
  auto server = start("prod");
  const auto port = server->port();
  for (std::string target : {"/", "/form-generator/index.js", "/swagger/admin/index.html", "/swagger/admin/doc.json"}) {
    auto r = get(port, target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, kNotFound) << target;
  }
  auto info = get(port, "/info");
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.body, R"({"message":"ok"})");
  auto js = get(port, "/static/x.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.Header("Content-Type"), "application/javascript");
  // The same file that is hidden under /form-generator/ above stays public here.
  EXPECT_EQ(get(port, "/static/form-generator/index.js").status, 200);
}

// The mode is compared whole and with its case: a capital letter or a longer word leaves the
// development routes on.
TEST(FrameE2E, OnlyExactlyProdCounts) {
  for (std::string mode : {"Prod", "production"}) {
    auto server = start(mode);
    EXPECT_EQ(get(server->port(), "/swagger/admin/index.html").status, 200) << mode;
    EXPECT_EQ(get(server->port(), "/form-generator/index.js").status, 200) << mode;
    EXPECT_NE(get(server->port(), "/").status, 404) << mode;
  }
}

TEST(FrameE2E, TheDocumentRouteServesTheAdminDocument) {
  auto server = start("dev");
  auto page = get(server->port(), "/swagger/admin/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(get(server->port(), "/swagger/admin/nothing.html").status, 404);

  auto doc = get(server->port(), "/swagger/admin/doc.json");
  ASSERT_EQ(doc.status, 200);
  EXPECT_EQ(doc.Header("Content-Type"), "application/json; charset=utf-8");
  testsupport::TempDir dir;
  dir.Write("doc.json", doc.body);
  // The filter reduces the document to its figures. Sorted keys and compact output make the result
  // comparable as plain text, and the expected file goes through the same options so that its own
  // layout does not matter.
  auto figures = testsupport::Run({e2e::Which("jq"), "-S", "-c", "-f", BRANDEL_DOC_COUNTS_JQ, "doc.json"}, dir.path());
  auto expected = testsupport::Run({e2e::Which("jq"), "-S", "-c", ".", BRANDEL_DOC_EXPECTED_COUNTS}, dir.path());
  // Without this check, two failed runs with empty output would compare as equal.
  ASSERT_EQ(figures.status, 0) << figures.err;
  EXPECT_EQ(figures.out, expected.out);
  // Counts the paths, the operations, the definitions and the operations of each method. Grouping
  // sorts the method names, which fixes the order of the last list, and its parts add up to the
  // second figure: 11 + 31 + 11 + 14 = 67.
  auto counts = testsupport::Run(
      {e2e::Which("jq"), "-c",
       "[(.paths|length), ([.paths[][]]|length), (.definitions|length), ([.paths[]|keys[]]|group_by(.)|map(length))]",
       "doc.json"},
      dir.path());
  EXPECT_EQ(counts.out, "[39,67,40,[11,31,11,14]]\n");  // delete, get, post, put
}

TEST(FrameE2E, LogoutWithATrailingSlashIsRedirected) {
  auto server = start("dev");
  auto r = get(server->port(), "/api/v1/logout/", "POST");
  // 307 makes the client repeat the request with the same method, so a POST stays a POST. After a
  // 301 many clients would send a GET.
  EXPECT_EQ(r.status, 307);
  EXPECT_EQ(r.Header("Location"), "/api/v1/logout");
}

TEST(FrameE2E, StaticFilesWithTheirTypesAndHeadWithoutBody) {
  auto server = start("dev");
  const auto port = server->port();
  struct Case {
    std::string target, type;
  } cases[] = {{"/static/x.js", "application/javascript"}, {"/static/css/site.css", "text/css; charset=utf-8"}};
  for (const auto& c : cases) {
    auto r = get(port, c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.Header("Content-Type"), c.type) << c.target;
  }
  // One connection is kept for two requests, because stray body bytes after the first answer would
  // only show up in the second.
  e2e::Connection conn(port);
  ASSERT_TRUE(conn.Send(e2e::RequestText("HEAD", "/static/x.js")));
  // The flag tells the reader that no body follows. The header announces 18 bytes, and a reader
  // that believed it would wait for them.
  auto head = conn.Read(10s, true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->Header("Content-Type"), "application/javascript");
  // HEAD announces the size that a GET would send.
  EXPECT_EQ(head->Header("Content-Length"), std::to_string(std::string("console.log('x');\n").size()));
  EXPECT_TRUE(head->body.empty());
  // Nothing but the answer's header came: the next answer on the connection reads cleanly.
  auto next = conn.Call("GET", "/info");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, R"({"message":"ok"})");

  // A folder is neither listed nor answered with a file inside it, not even the one that holds
  // index.js.
  for (std::string folder : {"/static/", "/static/css/", "/form-generator/"})
    EXPECT_EQ(get(port, folder).status, 404) << folder;
}

TEST(FrameE2E, StaticPathsNeverLeaveTheStaticFolder) {
  auto server = start("dev");
  // One link leads to a folder and one to a file, both outside static/. Their paths hold no dots
  // to climb with, so checking the text of the path alone would let them through. Creating a link
  // throws on failure, so a missing link cannot pass as a refusal.
  fs::create_symlink(fs::path(server->dir()) / "config", fs::path(server->dir()) / "static/conf");
  fs::create_symlink(fs::path(server->dir()) / "config/settings.yml", fs::path(server->dir()) / "static/s.yml");
  // Sent as written: every target goes out on the request line unchanged.
  for (std::string target : {
           "/static/../config/settings.yml",
           "/static/%2e%2e/config/settings.yml",
           "/static/%2E%2E/config/settings.yml",
           "/static/.%2e/config/settings.yml",
           "/static/%2e%2e%2fconfig%2fsettings.yml",
           "/static/..%2fconfig%2fsettings.yml",
           "/static/..%5cconfig%5csettings.yml",
           "/static/css/../../config/settings.yml",
           "/static/x.js%00/../../config/settings.yml",
           "/form-generator/../../config/settings.yml",
           "/form-generator/%2e%2e/%2e%2e/config/settings.yml",
           "/static/conf/settings.yml",
           "/static/s.yml",
       }) {
    auto r = get(server->port(), target);
    // Any refusal will do, be it a redirect, 400 or 404. The two body checks also catch settings
    // text that comes with another status.
    EXPECT_NE(r.status, 200) << target;
    EXPECT_EQ(r.body.find("settings:"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("e2e-secret"), std::string::npos) << target;
  }
}

TEST(FrameE2E, WebsocketClientConnectsHearsTheHubAndIsClosedByLogout) {
  auto server = start("dev");
  const std::string base = "127.0.0.1:" + std::to_string(server->port());
  // The script gets the socket address, the subprotocols to offer and the logout address. The call
  // returns when the script has ended, so all its events are in the output by then.
  auto run =
      testsupport::Run({e2e::Which("node"), BRANDEL_WS_CLIENT, "ws://" + base + "/ws/7/chat?token=" + e2e::TestToken(7),
                        "brandel.v1,other", "http://" + base + "/wslogout/7/chat?token=" + e2e::TestToken(7)},
                       server->dir());
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  std::vector<boost::json::object> events;
  std::stringstream lines(run.out);
  // The script prints one JSON object per line. Any other line makes the parser throw and fails
  // the test.
  for (std::string line; std::getline(lines, line);) events.push_back(boost::json::parse(line).as_object());
  // Fatal, because the events are read by index from here on.
  ASSERT_EQ(events.size(), 4u) << run.out;
  EXPECT_EQ(events[0].at("event"), "open");
  EXPECT_EQ(events[0].at("protocol"), "brandel.v1");  // the first subprotocol offered
  EXPECT_EQ(events[1].at("event"), "message");
  EXPECT_EQ(events[1].at("text"), R"({"code":200,"data":{"id":"7","channel":"chat"},"msg":"ws connect success"})");
  // The logout answer and the close come in either order.
  std::map<std::string, boost::json::object> rest{{std::string(events[2].at("event").as_string()), events[2]},
                                                  {std::string(events[3].at("event").as_string()), events[3]}};
  // Keyed by event name, the two may come in either order. Two events of the same name would fill
  // one key and fail here.
  ASSERT_TRUE(rest.contains("logout") && rest.contains("close")) << run.out;
  EXPECT_EQ(rest["logout"].at("status"), 200);
  EXPECT_EQ(rest["logout"].at("body"), R"({"code":200,"data":"ws close success","msg":"success"})");
  // 1000 is the websocket code for a normal closure, so the client was closed properly and not
  // just cut off.
  EXPECT_EQ(rest["close"].at("code"), 1000);
}

TEST(FrameE2E, AFailedUpgradeGetsTheWebsocketRefusalAndALogLine) {
  auto server = start("dev");
  // A plain GET with a valid token but without the upgrade headers, so it is the handshake that
  // fails and not the token check.
  auto r = get(server->port(), "/ws/7/chat?token=" + e2e::TestToken(7));
  EXPECT_GE(r.status, 400);
  EXPECT_LT(r.status, 500);
  std::string err;
  // The line may reach the log after the answer reaches the client, so it is awaited. The last
  // output read stays in err for the check below, which reports the failure if the wait runs out.
  testsupport::WaitUntil(
      [&] { return (err = server->Err()).find("websocket connect error: chat") != std::string::npos; }, 10s, 20ms);
  EXPECT_NE(err.find("websocket connect error: chat"), std::string::npos) << err;
}

namespace {

// The answer without what differs from one request to the next: the
// request id, and the times that carry the current second ("date",
// "last-modified"), which two answers may see on either side of a second.
// Such a time is still there, in the form of an HTTP date.
std::string comparable(const e2e::HttpResponse& r) {
  // Static, so the pattern is compiled once for all calls.
  static const std::regex kHttpDate(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)");
  std::string out = std::to_string(r.status) + "\n";
  for (const auto& [name, value] : r.headers) {
    std::string lower = name;
    // Header names are equal whatever their case. The cast is needed because tolower is undefined
    // for negative char values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "x-request-id") continue;
    const bool clock = lower == "date" || lower == "last-modified";
    // Only a well-formed time is replaced. A malformed one stays in the text and makes the two
    // answers differ.
    out += lower + ": " + (!clock ? value : std::regex_match(value, kHttpDate) ? "<an HTTP date>" : value) + "\n";
  }
  return out + "\n" + r.body;
}

// Edits the settings in place while the server runs. A mode other than the expected one fails the
// test, but the fatal assertion leaves only this helper, not its caller.
void set_mode(const BrandelServer& server, const std::string& from, const std::string& to) {
  const auto path = fs::path(server.dir()) / "config/settings.yml";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  // The line break in the search keeps "dev" from matching the start of a longer mode.
  const auto at = s.find("mode: " + from + "\n");
  ASSERT_NE(at, std::string::npos) << s;
  // The 7 is "mode: " (6) and the line break (1), so for "dev" 10 characters are replaced.
  s.replace(at, from.size() + 7, "mode: " + to + "\n");
  // The temporary stream closes at the end of the statement, so the new text is written out before
  // the caller starts to wait.
  std::ofstream(path, std::ios::trunc) << s;
}

}  // namespace

// An edit of the settings file from mode "dev" to "prod" and back, while
// the server runs: the development routes follow at once, and in mode
// "prod" each answers exactly as a path that was never mounted does (the
// redirect to a slash included).
TEST(FrameE2E, TheDevelopmentRoutesFollowAModeChangeAtOnce) {
  auto server = start("dev");
  const auto port = server->port();
  struct Case {
    const char* method;
    const char* target;
    int dev_status;
  };
  const Case cases[] = {
      {"GET", "/", 200},
      {"GET", "/swagger/admin/index.html", 200},
      {"GET", "/swagger/admin/doc.json", 200},
      {"GET", "/form-generator/index.js", 200},
      {"HEAD", "/form-generator/index.js", 200},
      {"GET", "/form-generator", 301},
  };
  // The suffix starts with a space because it is printed right after the target.
  auto expect_dev = [&](const char* when) {
    for (const auto& c : cases) EXPECT_EQ(get(port, c.target, c.method).status, c.dev_status) << c.target << when;
  };
  expect_dev(" at start");

  set_mode(*server, "dev", "prod");
  // Only this route is waited for. The others are checked straight after it with no wait of their
  // own, which proves that they change together.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return get(port, "/").status == 404; }, 10s, 50ms)) << server->Err();
  for (const auto& c : cases) {
    // Asked anew for each case with the same method, since an answer to HEAD has no body to
    // compare.
    const std::string never = comparable(get(port, "/never-mounted", c.method));
    EXPECT_EQ(comparable(get(port, c.target, c.method)), never) << c.method << " " << c.target;
  }
  // These two do not depend on the mode and must survive the change.
  EXPECT_EQ(get(port, "/info").status, 200);
  EXPECT_EQ(get(port, "/static/x.js").status, 200);

  // Going back shows that the routes were only switched off, not removed for the life of the
  // process.
  set_mode(*server, "prod", "dev");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return get(port, "/").status == 200; }, 10s, 50ms)) << server->Err();
  expect_dev(" back in mode dev");
}
