// Against the test MongoDB of scripts/services (BRANDEL_MONGO_URL).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "game_conf.h"
#include "own_services.h"
#include "platform/mongo/client.h"
#include "tcp_proxy.h"

namespace platform::mongo {
namespace {

std::string Url() { return testsupport::TestMongoUrl(); }

constexpr std::chrono::seconds kLimit{5};

class MongoClient : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Client::Open(Url());
    ASSERT_TRUE(opened) << opened.error().text;
    client = *opened;
    ASSERT_TRUE(client->Ping(kLimit)) << "the test MongoDB does not answer at " << Url();
    db = "mongo_client_test_" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!client) return;
    Document drop;
    drop.Int32("dropDatabase", 1);
    (void)client->RunCommand(db, drop, kLimit);
  }

  std::vector<int64_t> Ids(const Document& filter, const FindOptions& options) {
    std::vector<int64_t> ids;
    auto r = client->Find(db, "items", filter, options, kLimit, [&](const Document& d) {
      ids.push_back(d.ToJson().at("n").as_int64());
      return platform::Result<void>{};
    });
    EXPECT_TRUE(r) << r.error().text;
    return ids;
  }

  std::shared_ptr<Client> client;
  std::string db;
};

// A registry hands one client per connection string; Client::Open and
// another registry each make their own.
TEST_F(MongoClient, OneClientPerConnectionString) {
  ClientRegistry registry;
  auto first = registry.Open(Url());
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(*registry.Open(Url()), *first);
  EXPECT_NE(*first, client);
  ClientRegistry other;
  EXPECT_NE(*other.Open(Url()), *first);
  auto bad = registry.Open("mongodb://u:S3cretPw@/nohost");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text.find("S3cretPw"), std::string::npos) << bad.error().text;
}

TEST_F(MongoClient, FindsSortsSkipsLimitsAndCounts) {
  std::vector<Document> docs;
  for (int i = 1; i <= 7; ++i) {
    Document d;
    d.Int32("n", i).Text("kind", i % 2 ? "odd" : "even");
    docs.push_back(std::move(d));
  }
  ASSERT_TRUE(client->Insert(db, "items", docs, kLimit));

  Document odd;
  odd.Text("kind", "odd");
  Document newest;
  newest.Int32("n", -1);
  EXPECT_EQ(Ids(odd, FindOptions{.skip = 1, .limit = 2, .sort = newest}), (std::vector<int64_t>{5, 3}));
  EXPECT_EQ(Ids(Document{}, FindOptions{.skip = 5, .sort = newest}), (std::vector<int64_t>{2, 1}));
  EXPECT_EQ(client->Count(db, "items", odd, kLimit).value_or(-1), 4);
  EXPECT_EQ(client->Count(db, "items", Document{}, kLimit).value_or(-1), 7);

  Document seven;
  seven.Int64("n", 7);
  auto one = client->FindOne(db, "items", seven, kLimit);
  ASSERT_TRUE(one && *one);
  EXPECT_EQ((*one)->ToJson().at("kind").as_string(), "odd");
  Document none;
  none.Int32("n", 70);
  auto missing = client->FindOne(db, "items", none, kLimit);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST_F(MongoClient, MatchesATextCaseBlindByRegex) {
  std::vector<Document> docs(2);
  docs[0].Int32("n", 1).Text("message", R"({"ArgMap":{"RoleID":12}})");
  docs[1].Int32("n", 2).Text("message", R"({"ArgMap":{"roleid":13}})");
  ASSERT_TRUE(client->Insert(db, "items", docs, kLimit));
  Document filter;
  filter.Regex("message", "\"roleid\":12", "i");
  EXPECT_EQ(Ids(filter, FindOptions{}), (std::vector<int64_t>{1}));
}

TEST_F(MongoClient, AVisitorErrorStopsTheCursor) {
  std::vector<Document> docs(3);
  for (int i = 0; i < 3; ++i) docs[i].Int32("n", i);
  ASSERT_TRUE(client->Insert(db, "items", docs, kLimit));
  int seen = 0;
  auto r = client->Find(db, "items", Document{}, FindOptions{}, kLimit, [&](const Document&) -> platform::Result<void> {
    ++seen;
    return std::unexpected(std::string("stop"));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "stop");
  EXPECT_EQ(seen, 1);
}

TEST_F(MongoClient, AUniqueIndexIsMadeOnceAndRefusesDuplicates) {
  IndexSpec spec;
  spec.keys.Int32("code", 1);
  spec.name = "code_1";
  spec.unique = true;
  ASSERT_TRUE(client->CreateIndexes(db, "items", spec, kLimit));
  ASSERT_TRUE(client->CreateIndexes(db, "items", spec, kLimit));
  Document list;
  list.Text("listIndexes", "items");
  auto reply = client->RunCommand(db, list, kLimit);
  ASSERT_TRUE(reply) << reply.error().text;
  const auto batch = reply->ToJson().at("cursor").at("firstBatch").as_array();
  int named = 0;
  for (const auto& index : batch) named += index.at("name").as_string() == "code_1";
  EXPECT_EQ(named, 1);

  std::vector<Document> first(1), again(1);
  first[0].Int32("code", 9);
  again[0].Int32("code", 9);
  ASSERT_TRUE(client->Insert(db, "items", first, kLimit));
  auto refused = client->Insert(db, "items", again, kLimit);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("duplicate key"), std::string::npos) << refused.error().text;
}

// The analytics run JavaScript on the server; the test server is extended
// to take a body given as text.
TEST_F(MongoClient, RunsFunctionAndAccumulatorBodiesGivenAsText) {
  std::vector<Document> docs(3);
  for (int i = 0; i < 3; ++i) docs[i].Int32("n", i + 1);
  ASSERT_TRUE(client->Insert(db, "items", docs, kLimit));
  Document args;
  args.Text("0", "$n");
  Document function;
  function.Text("body", "function(n) { return n * 10; }").Array("args", args).Text("lang", "js");
  Document twice;
  twice.Doc("$function", function);
  Document accumulator;
  Document init_args, acc_args;
  acc_args.Text("0", "$n");
  accumulator.Text("init", "function() { return 0; }")
      .Array("initArgs", init_args)
      .Text("accumulate", "function(state, n) { return state + n; }")
      .Array("accumulateArgs", acc_args)
      .Text("merge", "function(a, b) { return a + b; }")
      .Text("lang", "js");
  Document sum;
  sum.Doc("$accumulator", accumulator);
  Document group;
  Document group_spec;
  group_spec.Text("_id", "all").Doc("sum", sum);
  group.Doc("$group", group_spec);
  Document project, project_spec;
  project_spec.Doc("ten", twice);
  project.Doc("$project", project_spec);

  auto run = [&](const Document& stage) {
    Document pipeline;
    pipeline.Doc("0", stage);
    Document command;
    command.Text("aggregate", "items").Array("pipeline", pipeline).Doc("cursor", Document{});
    auto reply = client->RunCommand(db, command, kLimit);
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().text);
    return reply ? reply->ToJson().at("cursor").at("firstBatch").as_array() : boost::json::array{};
  };
  const auto tens = run(project);
  ASSERT_EQ(tens.size(), 3u);
  EXPECT_EQ(tens[2].at("ten").to_number<int64_t>(), 30);
  const auto sums = run(group);
  ASSERT_EQ(sums.size(), 1u);
  EXPECT_EQ(sums[0].at("sum").to_number<int64_t>(), 6);
}

TEST_F(MongoClient, AggregatesUpsertsAndDeletes) {
  Document one, two;
  one.Text("key", "a");
  two.Text("key", "b");
  Document set_seven, set_eight;
  set_seven.Doc("$set", Document().Int32("v", 7));
  set_eight.Doc("$set", Document().Int32("v", 8));

  auto inserted = client->UpdateOne(db, "items", one, set_seven, true, kLimit);
  ASSERT_TRUE(inserted) << inserted.error().text;
  EXPECT_TRUE(inserted->upserted);
  auto replaced = client->UpdateOne(db, "items", one, set_eight, true, kLimit);
  ASSERT_TRUE(replaced) << replaced.error().text;
  EXPECT_FALSE(replaced->upserted);
  EXPECT_EQ(replaced->matched, 1);
  auto absent = client->UpdateOne(db, "items", two, set_seven, false, kLimit);
  ASSERT_TRUE(absent) << absent.error().text;
  EXPECT_EQ(absent->matched, 0);
  ASSERT_TRUE(client->UpdateOne(db, "items", two, set_seven, true, kLimit));

  // Sum of v per key, in key order.
  Document group, sort;
  group.Doc("$group", Document().Text("_id", "$key").Doc("total", Document().Text("$sum", "$v")));
  sort.Doc("$sort", Document().Int32("_id", 1));
  Document pipeline;
  pipeline.Doc("0", group).Doc("1", sort);
  std::vector<std::string> rows;
  auto r = client->Aggregate(db, "items", pipeline, kLimit, [&](const Document& d) {
    const auto j = d.ToJson();
    rows.push_back(std::string(j.at("_id").as_string()) + "=" + std::to_string(j.at("total").to_number<int64_t>()));
    return platform::Result<void>{};
  });
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(rows, (std::vector<std::string>{"a=8", "b=7"}));

  auto deleted = client->DeleteMany(db, "items", Document{}, kLimit);
  ASSERT_TRUE(deleted) << deleted.error().text;
  EXPECT_EQ(*deleted, 2);
  EXPECT_EQ(client->Count(db, "items", Document{}, kLimit).value_or(-1), 0);
}

TEST_F(MongoClient, ACommandTellsARefusalFromALostExchange) {
  ASSERT_TRUE(client->Insert(db, "items", {Document().Int32("n", 1)}, kLimit));
  const auto rename = [&](const std::string& from) {
    Document command;
    command.Text("renameCollection", db + "." + from).Text("to", db + ".renamed").Bool("dropTarget", true);
    return command;
  };
  auto done = client->Command("admin", rename("items"), kLimit);
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(client->Count(db, "renamed", Document{}, kLimit).value_or(-1), 1);

  auto refused = client->Command("admin", rename("absent"), kLimit);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().refused) << refused.error().text;

  testsupport::TcpProxy proxy(testsupport::TestMongoPort());
  auto via = Client::Open(testsupport::TestMongoUrlAt(proxy.address()));
  ASSERT_TRUE(via && (*via)->Ping(kLimit));
  proxy.Stop();
  auto lost = (*via)->Command("admin", rename("renamed"), std::chrono::milliseconds(500));
  ASSERT_FALSE(lost);
  EXPECT_FALSE(lost.error().refused) << lost.error().text;
  proxy.Resume();
}

TEST(MongoClientErrors, DuplicateKeyRefusalsAreRecognised) {
  EXPECT_TRUE(IsDuplicateKey("E11000 duplicate key error collection: d.c index: k_1"));
  EXPECT_FALSE(IsDuplicateKey("operation exceeded its time limit"));
}

// A server that stops answering in the middle of a conversation: the
// connection stays open and nothing comes back. The limit must hold on the
// client's side, since the server cannot enforce maxTimeMS any more.
TEST(MongoClientHung, CallsEndWithinTheirLimitWhenTheServerStopsAnswering) {
  testsupport::TcpProxy proxy(testsupport::TestMongoPort());
  auto client = Client::Open(testsupport::TestMongoUrlAt(proxy.address()));
  ASSERT_TRUE(client) << client.error().text;
  ASSERT_TRUE((*client)->Ping(kLimit));
  const std::string db = "mongo_hung_test_" + std::to_string(getpid());

  proxy.Stop();
  const auto limit = std::chrono::milliseconds(1000);
  struct Call {
    const char* name;
    std::function<bool()> failed;
  };
  const Call calls[] = {
      {"count", [&] { return !(*client)->Count(db, "items", Document{}, limit); }},
      {"find",
       [&] {
         return !(*client)->Find(db, "items", Document{}, FindOptions{}, limit,
                                 [](const Document&) { return platform::Result<void>{}; });
       }},
      {"aggregate",
       [&] {
         Document pipeline;
         pipeline.Doc("0", Document().Doc("$match", Document{}));
         return !(*client)->Aggregate(db, "items", pipeline, limit,
                                      [](const Document&) { return platform::Result<void>{}; });
       }},
  };
  for (const auto& call : calls) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(call.failed()) << call.name;
    // The limit plus the time to give up a connection (more on a loaded
    // machine), below the library's own waits (10 s to connect, 30 s to
    // select a server).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(6000)) << call.name;
  }

  proxy.Resume();
  bool answered = false;
  for (int i = 0; i < 20 && !answered; ++i) answered = (*client)->Count(db, "items", Document{}, kLimit).has_value();
  EXPECT_TRUE(answered) << "the client recovers once the server answers again";

  // Cut off after one more command: the first is answered, the next waits.
  proxy.StopAfterCommands(1);
  EXPECT_TRUE((*client)->Count(db, "items", Document{}, kLimit).has_value());
  EXPECT_FALSE((*client)->Count(db, "items", Document{}, limit).has_value());
  // The pools end their sessions when they close: let them through.
  proxy.Resume();
}

// The calls of one unit of work (a request, a job run) share an Outages:
// once one of them found its server not answering, the unit's later calls
// to that client fail at once instead of each waiting out its own limit.
TEST(MongoClientOutages, AUnitStopsCallingAServerThatFailedOneOfItsCalls) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  testsupport::TcpProxy proxy(testsupport::TestMongoPort());
  auto opened = Client::Open(testsupport::TestMongoUrlAt(proxy.address()));
  ASSERT_TRUE(opened && (*opened)->Ping(kLimit));
  const auto& client = *opened;
  auto direct = Client::Open(Url());
  ASSERT_TRUE(direct);
  const std::string db = "mongo_outages_test_" + std::to_string(getpid());
  const auto none = [](const Document&) { return platform::Result<void>{}; };
  Outages unit;

  // Failures that are the server's answer, or the caller's own, lose nothing.
  Document rename;
  rename.Text("renameCollection", db + ".absent").Text("to", db + ".other");
  auto refused = client->Command("admin", rename, {kLimit, &unit});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().refused) << refused.error().text;
  ASSERT_TRUE(client->Insert(db, "items", {Document().Int32("n", 1)}, {kLimit, &unit}));
  EXPECT_FALSE(client->Find(db, "items", Document{}, {}, {kLimit, &unit}, [](const Document&) {
    return platform::Result<void>(std::unexpected("the caller stops"));
  }));
  EXPECT_FALSE(unit.Of(*client)) << *unit.Of(*client);

  proxy.Stop();
  // Long enough that "at once" has room on a loaded machine and is still
  // well short of the limit that a call sent would wait.
  const milliseconds limit(2000);
  const auto first_started = Clock::now();
  auto first = client->Count(db, "items", Document{}, {limit, &unit});
  ASSERT_FALSE(first);
  EXPECT_GE(Clock::now() - first_started, limit - milliseconds(100)) << "the first call waits its limit";
  ASSERT_TRUE(unit.Of(*client));
  EXPECT_EQ(*unit.Of(*client), first.error().text);

  struct Call {
    const char* name;
    std::function<platform::Result<void>(Limit)> run;
  };
  const auto as_void = [](const auto& r) -> platform::Result<void> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  const Call calls[] = {
      {"count", [&](Limit l) { return as_void(client->Count(db, "items", Document{}, l)); }},
      {"find", [&](Limit l) { return client->Find(db, "items", Document{}, {}, l, none); }},
      {"find one", [&](Limit l) { return as_void(client->FindOne(db, "items", Document{}, l)); }},
      {"aggregate",
       [&](Limit l) {
         Document pipeline;
         pipeline.Doc("0", Document().Doc("$match", Document{}));
         return client->Aggregate(db, "items", pipeline, l, none);
       }},
      {"update",
       [&](Limit l) {
         return as_void(
             client->UpdateOne(db, "items", Document{}, Document().Doc("$set", Document().Int32("n", 2)), true, l));
       }},
      {"insert", [&](Limit l) { return client->Insert(db, "items", {Document().Int32("n", 3)}, l); }},
      {"delete", [&](Limit l) { return as_void(client->DeleteMany(db, "items", Document{}, l)); }},
      {"command", [&](Limit l) { return as_void(client->RunCommand(db, Document().Int32("ping", 1), l)); }},
  };
  for (const auto& call : calls) {
    const auto started = Clock::now();
    auto r = call.run({limit, &unit});
    ASSERT_FALSE(r) << call.name;
    EXPECT_LT(Clock::now() - started, limit / 2) << call.name << " fails at once";
    EXPECT_EQ(r.error().text, "not sent, the server failed an earlier call: " + first.error().text) << call.name;
  }

  // Outside the unit, and for another client of the unit, calls go out as before.
  const auto alone_started = Clock::now();
  EXPECT_FALSE(client->Count(db, "items", Document{}, limit));
  EXPECT_GE(Clock::now() - alone_started, limit - milliseconds(100)) << "a call of no unit waits its limit";
  Outages next;
  const auto next_started = Clock::now();
  EXPECT_FALSE(client->Count(db, "items", Document{}, {limit, &next}));
  EXPECT_GE(Clock::now() - next_started, limit - milliseconds(100)) << "a new unit tries the server afresh";
  EXPECT_TRUE((*direct)->Count(db, "items", Document{}, {kLimit, &unit})) << "another client of the unit";

  proxy.Resume();
  bool answered = false;
  for (int i = 0; i < 20 && !answered; ++i) answered = client->Count(db, "items", Document{}, kLimit).has_value();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(client->Count(db, "items", Document{}, {kLimit, &unit})) << "the unit keeps what it learned";
  Document drop;
  drop.Int32("dropDatabase", 1);
  (void)(*direct)->RunCommand(db, drop, kLimit);
}

// An idle client asks the test MongoDB next to nothing: each pool's monitor
// asks once per heartbeat (10 s). (Told to stream by a server that then
// answered at once, each monitor asked thousands of times a second.)
TEST(TestMongo, AnIdleClientAsksItNextToNothing) {
  // One of this test's own: the shared one may run an older copy.
  testsupport::OwnMongo mongo;
  ASSERT_TRUE(mongo.Start());
  auto client = Client::Open(mongo.Url());
  ASSERT_TRUE(client);
  // A pool for each of three limits, as a server's calls make them.
  for (const auto limit : {std::chrono::seconds(1), std::chrono::seconds(3), std::chrono::seconds(5)})
    ASSERT_TRUE((*client)->Ping(limit));
  auto asked = [&]() -> int64_t {
    Document count;
    count.Int32("commandCount", 1);
    auto r = (*client)->RunCommand("admin", count, std::chrono::seconds(1));
    EXPECT_TRUE(r) << r.error().text;
    return r ? r->ToJson().at("n").to_number<int64_t>() : 0;
  };
  const int64_t before = asked();
  // The time in which the idle client's questions are counted: once per
  // monitor at most.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_LE(asked() - before, 6);
}

TEST(MongoClientDown, APingFailsWithinTheSelectionTimeAndHidesThePassword) {
  auto client = Client::Open("mongodb://u:S3cretPw@127.0.0.1:1/?serverSelectionTimeoutMS=300");
  ASSERT_TRUE(client) << client.error().text;
  const auto started = std::chrono::steady_clock::now();
  auto ping = (*client)->Ping();
  ASSERT_FALSE(ping);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(ping.error().text.find("S3cretPw"), std::string::npos) << ping.error().text;
}

TEST(MongoClientDown, AConnectionStringThatDoesNotParseFailsAtOpen) {
  auto client = Client::Open("mongodb://u:S3cretPw@/nohost");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text.find("S3cretPw"), std::string::npos) << client.error().text;
}

}  // namespace
}  // namespace platform::mongo
