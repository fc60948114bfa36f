// The four game-master senders against a loopback game side.
#include "app/admin/game/master/game_master.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <ctime>

#include "app/admin/game/apis/game_marquee.h"
#include "app/admin/game/apis/game_notice.h"
#include "app/admin/game/apis/system_mail.h"
#include "app/admin/game/state/state.h"
#include "game_fixture.h"
#include "http_recorder.h"
#include "platform/http/after_answer.h"
#include "platform/outbox/outbox.h"
#include "process.h"

namespace {

using namespace std::chrono_literals;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testsupport::HttpRecorder;

namespace apis = app::admin::game::apis;
namespace master = app::admin::game::master;

// Points `game`'s link manager at the given URLs (environment "Common").
void LinkTo(app::admin::game::State& game, const std::string& gm, const std::string& login,
            const std::string& env = "Common") {
  testsupport::TempDir dir;
  dir.Write("config/gameServerLink.json",
            boost::json::serialize(boost::json::object{{env, {{"GameMasterUrl", gm}, {"LoginUrl", login}}}}));
  auto& links = game.pools.gameServerLinkManager;
  // A failed ASSERT returns from this helper only; the calling test records the failure and runs
  // on.
  ASSERT_TRUE(links.InitPools(dir.path() + "/config/gameServerLink.json"));
  // The chosen environment is "Common" whatever `env` the file was written under. Passing another
  // `env` therefore leaves the manager without links for the chosen one, which is how a test gets
  // empty URLs.
  links.SetEnv("Common");
}

// Two recorders stand in for the game-master side and the login side, and SetUp links a fresh game
// state to them. Tests that need other URLs call LinkTo again. Master() has no outbox, so its
// commands are posted within the call; tests of queued sending build their sender through
// HandingTo.
class GameMaster : public ::testing::Test {
 protected:
  void SetUp() override { LinkTo(game_, gm_.Url("/gm"), login_.Url("/login")); }
  // The sender over the test's game state's links.
  master::GameMaster Master() { return master::GameMaster(game_.pools.gameServerLinkManager); }
  // The one request `peer` received.
  testsupport::RecordedRequest Only(const HttpRecorder& peer) {
    EXPECT_TRUE(peer.WaitForRequests(1, 5s));
    auto got = peer.Requests();
    EXPECT_EQ(got.size(), 1u);
    // An empty request stands in when nothing came, so the caller's comparisons fail instead of
    // front() being called on an empty vector.
    return got.empty() ? testsupport::RecordedRequest{} : got.front();
  }
  HttpRecorder gm_, login_;
  // The game state of this test alone.
  app::admin::game::State game_;
};

// The body with its "t" replaced by T, after checking that it is now in seconds.
std::string WithoutTime(std::string body, int64_t before, int64_t after) {
  // The envelope ends with "t", so the last match is the envelope's own key even if the payload
  // held the same text. The key with its comma and colon is 5 characters long, and stoll stops at
  // the closing brace: `,"t":1714521600}` becomes `,"t":T}`.
  const size_t at = body.rfind(",\"t\":");
  EXPECT_NE(at, std::string::npos) << body;
  if (at == std::string::npos) return body;
  const int64_t t = std::stoll(body.substr(at + 5));
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  return body.substr(0, at) + ",\"t\":T}";
}

// The two kinds of server list are encoded differently. Marquee ids come out sorted and without
// duplicates, {7, 3, 7, -1} as [-1,3,7], and an empty list as null. Mail ids keep their order and
// duplicates, [2,1,2], and tell no list (null) from an empty one ([]).
TEST_F(GameMaster, EachCommandPostsItsEnvelopeToItsUrl) {
  struct Case {
    std::function<void()> send;
    bool to_login;
    // For the role command, 4294967297 is 2^32 + 1 and so arrives as server 1, while role -1
    // arrives as 2^64 - 1.
    std::string body;
  } cases[] = {
      {[this] { Master().TriggerRemoteGameMasterLoadMarquee({}); }, false,
       R"({"cmd":63010,"token":"","payload":{"AboutServerIDs":null},"t":T})"},
      {[this] {
         Master().TriggerRemoteGameMasterLoadMarquee({7, 3, 7, -1});
       },
       false, R"({"cmd":63010,"token":"","payload":{"AboutServerIDs":[-1,3,7]},"t":T})"},
      {[this] { Master().TriggerRemoteGameMasterSendSystemMail(std::nullopt); }, false,
       R"({"cmd":63012,"token":"","payload":{"ServerIDs":null},"t":T})"},
      {[this] { Master().TriggerRemoteGameMasterSendSystemMail(std::vector<int32_t>{}); }, false,
       R"({"cmd":63012,"token":"","payload":{"ServerIDs":[]},"t":T})"},
      {[this] {
         Master().TriggerRemoteGameMasterSendSystemMail(std::vector<int32_t>{2, 1, 2});
       },
       false, R"({"cmd":63012,"token":"","payload":{"ServerIDs":[2,1,2]},"t":T})"},
      {[this] { Master().TriggerRemoteGameMasterLoadRoleInfo(3, 5001); }, false,
       R"({"cmd":63014,"token":"","payload":{"TargetServer":3,"TargetRole":5001,"Base":null,"Item":null,)"
       R"("Dungeon":null,"Ranks":null},"t":T})"},
      // The server id is cut to 32 bits, the role id read as unsigned.
      {[this] { Master().TriggerRemoteGameMasterLoadRoleInfo(4294967297, -1); }, false,
       R"({"cmd":63014,"token":"","payload":{"TargetServer":1,"TargetRole":18446744073709551615,"Base":null,)"
       R"("Item":null,"Dungeon":null,"Ranks":null},"t":T})"},
      {[this] { Master().TriggerRemoteGameMasterLoadGameNotice(); }, true,
       R"({"cmd":9,"token":"","payload":{},"t":T})"},
  };
  for (const auto& c : cases) {
    // Fresh recorders for each case keep Only's count of one valid and let the other side be
    // checked for silence.
    HttpRecorder gm, login;
    LinkTo(game_, gm.Url("/gm"), login.Url("/login"));
    // The clock is read on both sides of the call. Without an outbox the command is built and
    // posted before the call returns, so its time must lie between the two readings, ends
    // included.
    const int64_t before = std::time(nullptr);
    CaptureStdout();
    c.send();
    EXPECT_EQ(GetCapturedStdout(), "") << c.body;
    const int64_t after = std::time(nullptr);
    HttpRecorder& target = c.to_login ? login : gm;
    const auto r = Only(target);
    EXPECT_TRUE((c.to_login ? gm : login).Requests().empty()) << c.body;
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, c.to_login ? "/login" : "/gm");
    EXPECT_EQ(WithoutTime(r.body, before, after), c.body);
    // Pins that the post carries none of these headers, including those an HTTP client may add by
    // itself.
    EXPECT_FALSE(r.Header("Content-Type")) << c.body;
    EXPECT_FALSE(r.Header("Expect")) << c.body;
    EXPECT_FALSE(r.Header("Authorization")) << c.body;
  }
}

// A 500 with a text still counts as delivered: nothing is printed. The printed lines in the tests
// below come from requests that got no answer at all or could not be sent.
TEST_F(GameMaster, TheReplyIsNotRead) {
  gm_.SetAnswer(500, "refused by the game side");
  CaptureStdout();
  Master().TriggerRemoteGameMasterLoadMarquee({1});
  EXPECT_EQ(GetCapturedStdout(), "");
  // Called for its checks alone: exactly one request arrived.
  Only(gm_);
}

// The file holds links for "Other" while "Common" is chosen, so both URLs are empty. Each command
// then prints its own line, and the second is still tried after the first fails.
TEST_F(GameMaster, WithoutALinkNothingIsSentAndOneLineIsPrinted) {
  LinkTo(game_, gm_.Url("/gm"), login_.Url("/login"), "Other");
  CaptureStdout();
  Master().TriggerRemoteGameMasterLoadGameNotice();
  Master().TriggerRemoteGameMasterLoadMarquee({1});
  EXPECT_EQ(GetCapturedStdout(),
            "Post \"\": unsupported protocol scheme \"\"\n"
            "Post \"\": unsupported protocol scheme \"\"\n");
  // The wait gives a stray request time to show up before silence is taken as proof.
  EXPECT_FALSE(gm_.WaitForRequests(1, 200ms));
  EXPECT_TRUE(login_.Requests().empty());
}

TEST_F(GameMaster, AUrlThatDoesNotParseSendsNothing) {
  // The first URL has an unclosed IPv6 bracket, the second two ports. The mail goes to the first
  // and the notice to the second, so each must give one line, two in all.
  LinkTo(game_, "http://[::1", "gm.example:80:80");
  CaptureStdout();
  Master().TriggerRemoteGameMasterSendSystemMail(std::vector<int32_t>{1});
  Master().TriggerRemoteGameMasterLoadGameNotice();
  const std::string lines = GetCapturedStdout();
  EXPECT_TRUE(lines.starts_with("parse URL: ")) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

TEST_F(GameMaster, ARefusingPeerGivesOneLineAndTheCallerGoesOn) {
  gm_.Refuse();
  CaptureStdout();
  Master().TriggerRemoteGameMasterLoadMarquee({1});
  const std::string line = GetCapturedStdout();
  // The text after the URL depends on the system, so only the prefix, the single newline and its
  // place at the end are pinned.
  EXPECT_TRUE(line.starts_with("Post \"" + gm_.Url("/gm") + "\": ")) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_TRUE(line.ends_with("\n"));
}

TEST_F(GameMaster, ASilentPeerIsGivenUpAfterTheTimeLimit) {
  // The delay must stay well above kGameMasterLimits.total, or the side would answer before the
  // limit is reached.
  gm_.AnswerAfter(60s);
  const auto started = std::chrono::steady_clock::now();
  CaptureStdout();
  Master().TriggerRemoteGameMasterLoadRoleInfo(3, 5001);
  const std::string line = GetCapturedStdout();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(line.starts_with("Post \"" + gm_.Url("/gm") + "\": ")) << line;
  EXPECT_NE(line.find("timed out"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  // The request did arrive; only its reply was late.
  EXPECT_EQ(gm_.Requests().size(), 1u);
  // The lower bound shows that the peer was given the whole limit; the 5 s above it leave room for
  // a slow machine.
  EXPECT_GE(took, master::kGameMasterLimits.total);
  EXPECT_LT(took, master::kGameMasterLimits.total + 5s);
}

// What `side` heard: each request's path and its envelope up to its time.
std::vector<std::string> Heard(const HttpRecorder& side) {
  // Cuts each body before its time, which takes the envelope's closing brace along: expected texts
  // end right after the payload. A body without a time would be kept whole.
  std::vector<std::string> heard;
  for (const auto& r : side.Requests()) heard.push_back(r.path + " " + r.body.substr(0, r.body.find(",\"t\":")));
  return heard;
}

// A GameMaster over `game`'s links that hands its commands to `sender`.
master::GameMaster HandingTo(app::admin::game::State& game, platform::outbox::Outbox& sender) {
  // The tests declare the sender before the GameMaster made here, so the sender is destroyed after
  // it.
  return master::GameMaster(game.pools.gameServerLinkManager, sender);
}

// The silent round shows that the caller does not wait and that one command is in flight at a
// time; the answering round shows the order in which they arrive.
TEST_F(GameMaster, HandedCommandsLeaveTheCallerAtOnceAndGoOutInTheirOrder) {
  for (const bool silent : {true, false}) {
    // Declared before the sender, so it outlives it: the side is still there while the sender is
    // being destroyed.
    HttpRecorder side;
    if (silent) side.AnswerAfter(60s);
    LinkTo(game_, side.Url("/gm"), side.Url("/login"));
    platform::outbox::Outbox sender(16);
    const auto master = HandingTo(game_, sender);
    const auto start = std::chrono::steady_clock::now();
    master.TriggerRemoteGameMasterLoadMarquee({2});
    master.TriggerRemoteGameMasterLoadGameNotice();
    master.TriggerRemoteGameMasterSendSystemMail(std::vector<int32_t>{4});
    master.TriggerRemoteGameMasterLoadMarquee({});
    // A caller that waited for a reply would wait out the silent side's limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, master::kGameMasterLimits.total / 2) << silent;
    if (silent) {
      // One is in flight, waiting for its reply; the rest wait their turn.
      ASSERT_TRUE(side.WaitForRequests(1, 5s));
      EXPECT_FALSE(side.WaitForRequests(2, 300ms));
      // Four commands were handed over and one is in flight; that one no longer counts as waiting.
      EXPECT_EQ(sender.Waiting(), 3u);
      continue;
    }
    ASSERT_TRUE(side.WaitForRequests(4, 5s));
    // Commands for both URLs share one queue, so the notice to /login keeps its place between the
    // two posts to /gm.
    EXPECT_EQ(Heard(side), (std::vector<std::string>{
                               R"(/gm {"cmd":63010,"token":"","payload":{"AboutServerIDs":[2]})",
                               R"(/login {"cmd":9,"token":"","payload":{})",
                               R"(/gm {"cmd":63012,"token":"","payload":{"ServerIDs":[4]})",
                               R"(/gm {"cmd":63010,"token":"","payload":{"AboutServerIDs":null})",
                           }));
  }
}

TEST_F(GameMaster, ACommandTheSenderCannotTakeIsDroppedWithOneLine) {
  gm_.AnswerAfter(60s);
  platform::outbox::Outbox sender(1);
  const auto master = HandingTo(game_, sender);
  master.TriggerRemoteGameMasterLoadMarquee({1});
  // The first command must have left the queue before the second is handed over; with room for
  // one, the second would otherwise find it full.
  ASSERT_TRUE(gm_.WaitForRequests(1, 5s));         // in flight
  master.TriggerRemoteGameMasterLoadMarquee({2});  // waits
  CaptureStdout();
  master.TriggerRemoteGameMasterSendSystemMail(std::vector<int32_t>{3});
  EXPECT_EQ(GetCapturedStdout(), "game-master command 63012 dropped: the queue is full (1 waiting)\n");
  // Stopped with no time left: the one in flight ends, the waiting one is dropped.
  CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  // The deadline has already passed when Stop is called. Its result counts the commands dropped
  // unsent, here the waiting marquee {2}. The post in flight is cut short, long before the 60 s
  // answer, and prints its failure line.
  EXPECT_EQ(sender.Stop(start), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // A stopped sender refuses later commands with a reason other than the full queue.
  master.TriggerRemoteGameMasterLoadGameNotice();
  const std::string lines = GetCapturedStdout();
  EXPECT_TRUE(lines.starts_with("Post \"" + gm_.Url("/gm") + "\": ")) << lines;
  EXPECT_TRUE(lines.ends_with("\ngame-master command 9 dropped: the sender has stopped\n")) << lines;
  // Only the first marquee ever reached the side; the commands for {2} and {3} did not.
  EXPECT_EQ(gm_.Requests().size(), 1u);
}

TEST_F(GameMaster, ACommandGoesOutInItsPlaceWhateverTheOrderTheyAreSent) {
  HttpRecorder side;
  LinkTo(game_, side.Url("/gm"), side.Url("/login"));
  platform::outbox::Outbox sender(16);
  const auto master = HandingTo(game_, sender);
  // Declarators of one declaration are evaluated from left to right, so the places are taken in
  // the order of their names.
  const auto first = master.Reserve(), second = master.Reserve(), third = master.Reserve();
  master.TriggerRemoteGameMasterLoadGameNotice(third);
  master.TriggerRemoteGameMasterLoadMarquee({});  // without a place: behind them all
  master.TriggerRemoteGameMasterSendSystemMail(std::vector<int32_t>{4}, second);
  // Three commands are ready by now, yet none may pass the first place while it is still empty.
  EXPECT_FALSE(side.WaitForRequests(1, 300ms));
  // Filling the first place releases the whole queue: first, second, third, then the command sent
  // without a place.
  master.TriggerRemoteGameMasterLoadMarquee({2}, first);
  ASSERT_TRUE(side.WaitForRequests(4, 5s));
  EXPECT_EQ(Heard(side), (std::vector<std::string>{
                             R"(/gm {"cmd":63010,"token":"","payload":{"AboutServerIDs":[2]})",
                             R"(/gm {"cmd":63012,"token":"","payload":{"ServerIDs":[4]})",
                             R"(/login {"cmd":9,"token":"","payload":{})",
                             R"(/gm {"cmd":63010,"token":"","payload":{"AboutServerIDs":null})",
                         }));
}

// A refused place keeps its reason, full or stopped, and the line is printed when a command is
// sent with it. The caller of Reserve thus needs no check of its own.
TEST_F(GameMaster, APlaceTheSenderCouldNotGiveDropsItsCommandWithOneLineWhenSent) {
  platform::outbox::Outbox sender(1);
  const auto master = HandingTo(game_, sender);
  // A reserved place fills the queue of one although it holds no command yet, so the next Reserve
  // is refused and the text says 1 waiting.
  const auto taken = master.Reserve();
  const auto full = master.Reserve();
  CaptureStdout();
  master.TriggerRemoteGameMasterLoadMarquee({1}, full);
  EXPECT_EQ(GetCapturedStdout(), "game-master command 63010 dropped: the queue is full (1 waiting)\n");
  sender.Stop(std::chrono::steady_clock::now());
  const auto stopped = master.Reserve();
  CaptureStdout();
  master.TriggerRemoteGameMasterLoadGameNotice(stopped);
  // Dropped at the deadline, the place taken before is refused as well.
  master.TriggerRemoteGameMasterLoadGameNotice(taken);
  EXPECT_EQ(GetCapturedStdout(),
            "game-master command 9 dropped: the sender has stopped\n"
            "game-master command 9 dropped: the sender has stopped\n");
  EXPECT_FALSE(gm_.WaitForRequests(1, 200ms));
  EXPECT_TRUE(login_.Requests().empty());
}

// The handlers take their command's place while the request is served and
// send the command once the answer has left. The next request of a client
// that read the answer may be served on another worker and run its work
// after the answer before the first worker goes on: its command still goes
// out second. Here each request's work after the answer runs only once every
// later request's has.
TEST_F(GameMaster, TheHandlersCommandsGoOutInTheOrderAnsweredWhateverOrderTheirWorkRuns) {
  testsupport::GameDatabases databases;
  testsupport::TempDir dir;
  databases.WriteGameFiles(dir.path(), {});
  ASSERT_TRUE(game_.pools.dbPoolManager.InitPools(dir.path() + "/config/mysqls.json"));
  // The body "[41,2]" names this row but no servers. The expected [3] can therefore only come from
  // the ServerIDs stored here.
  databases.Exec("Shared",
                 "INSERT INTO `sys_marquee` (`MarqueeID`, `ServerIDs`, `MsgContent`) VALUES (41, '[3]', '{}')");
  HttpRecorder side;
  LinkTo(game_, side.Url("/gm"), side.Url("/login"));
  platform::outbox::Outbox sender(16);
  const auto master = HandingTo(game_, sender);
  namespace areas = app::admin::game::areas;
  apis::GameNotices notices{areas::GameNotices(game_.pools.dbPoolManager), master};
  apis::GameMarquees marquees{areas::Marquees(game_.pools.dbPoolManager), master};
  apis::SystemMails mails{areas::SystemMails(game_.pools.dbPoolManager), master};
  using platform::http::Context;
  struct Case {
    std::function<void(Context&)> handler;
    std::string body;
    // Written in the form Heard returns, without the time and the closing brace.
    std::string heard;
  } cases[] = {
      {[&](Context& c) { marquees.AddSysMarquee(c); }, R"({"ServerIDs":[1,2],"Status":1})",
       R"(/gm {"cmd":63010,"token":"","payload":{"AboutServerIDs":[1,2]})"},
      {[&](Context& c) { notices.CreateGameNotice(c); }, R"({"ServerIDs":[1]})",
       R"(/login {"cmd":9,"token":"","payload":{})"},
      {[&](Context& c) { mails.SendSystemMail(c); }, R"({"ServerId":[5]})",
       R"(/gm {"cmd":63012,"token":"","payload":{"ServerIDs":[5]})"},
      {[&](Context& c) { marquees.UpdSysMarquee(c); }, "[41,2]",
       R"(/gm {"cmd":63010,"token":"","payload":{"AboutServerIDs":[3]})"},
      {[&](Context& c) { notices.DelGameNotice(c); }, "[]", R"(/login {"cmd":9,"token":"","payload":{})"},
      {[&](Context& c) { notices.UpdateGameNoticeStatus(c); }, "[1,1,0,0,2]",
       R"(/login {"cmd":9,"token":"","payload":{})"},
  };
  // Contexts are kept on the heap because their work after the answer runs later. The reference
  // `ctx` stays good while the vector grows, since only the pointers move.
  std::vector<std::unique_ptr<Context>> answered;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // Method and path are the same for all cases, as the handlers are called directly and no
    // routing takes place.
    auto& ctx = *answered.emplace_back(std::make_unique<Context>(
        platform::http::Request{.method = "PUT", .target = "/api/v1/game-server/x", .body = c.body}));
    c.handler(ctx);
    EXPECT_EQ(ctx.StatusCode(), 200) << c.body << ": " << ctx.GetResponse().body;
    // The answer is complete but the command is still pending; only its place in the queue has
    // been taken.
    EXPECT_TRUE(platform::http::HasAfterAnswer(ctx)) << c.body;
    expected.push_back(c.heard);
  }
  // Runs the work from the last request back to the first, the worst order for the queue. The
  // first command is handed over last, and until then its empty place holds back the other five.
  for (auto ctx = answered.rbegin(); ctx != answered.rend(); ++ctx) platform::http::RunAfterAnswer(**ctx);
  ASSERT_TRUE(side.WaitForRequests(expected.size(), 10s));
  EXPECT_EQ(Heard(side), expected);
}

// The payload goes in as raw JSON and the token as an escaped string. An empty payload becomes
// null, which keeps the envelope valid JSON, and a negative time is written as it is.
TEST(RawData, EncodesTheFourKeysInOrder) {
  EXPECT_EQ(master::EncodeRawData({.Cmd = 9, .Payload = "{}", .Time = 1714521600}),
            R"({"cmd":9,"token":"","payload":{},"t":1714521600})");
  EXPECT_EQ(master::EncodeRawData({.Cmd = 65535, .Token = "a\"b", .Payload = "", .Time = -1}),
            R"({"cmd":65535,"token":"a\"b","payload":null,"t":-1})");
}

}  // namespace
