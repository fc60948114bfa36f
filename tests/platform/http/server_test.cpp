// The HTTP server over real sockets: keep-alive, limits, hostile clients,
// hand-over of the connection, TLS and the graceful stop.
#include "platform/http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "harness.h"
#include "platform/http/after_answer.h"
#include "platform/http/file_body.h"
#include "platform/http/upgrade.h"
#include "platform/http/worker_pool.h"
#include "process.h"
#include "wait.h"

namespace {

using namespace std::chrono_literals;
using platform::http::Context;
using platform::http::Server;
using platform::http::ServerOptions;

// A server on a free loopback port, serving on a thread of its own.
class Running {
 public:
  explicit Running(Server::HandlerFn handler, ServerOptions options = {}, Server::FrontFn front = {}) {
    options.address = "127.0.0.1:0";
    if (options.workers == 64) options.workers = 4;
    if (options.io_threads == 0) options.io_threads = 2;
    server_ = std::make_unique<Server>(options, std::move(handler), std::move(front));
    served_ = std::async(std::launch::async, [this] { return server_->ListenAndServe(); });
    wait_listening();
  }
  Running(Server::HandlerFn handler, std::string cert, std::string key, ServerOptions options = {})
      : tls_(true), cert_(std::move(cert)), key_(std::move(key)) {
    options.address = "127.0.0.1:0";
    options.workers = 4;
    options.io_threads = 2;
    server_ = std::make_unique<Server>(options, std::move(handler));
    served_ = std::async(std::launch::async, [this] { return server_->ListenAndServeTLS(cert_, key_); });
    wait_listening();
  }
  ~Running() {
    if (!stopped_) (void)Stop(2s);
  }
  std::uint16_t port() const { return server_->Port(); }
  Server& server() { return *server_; }
  platform::Result<void> Stop(std::chrono::milliseconds within) {
    stopped_ = true;
    auto r = server_->Shutdown(std::chrono::steady_clock::now() + within);
    if (served_.wait_for(2s) == std::future_status::ready) {
      EXPECT_TRUE(served_.get());
    }
    return r;
  }

 private:
  void wait_listening() {
    for (int i = 0; i < 200 && !server_->Listening(); ++i) {
      if (served_.wait_for(10ms) == std::future_status::ready) {
        auto r = served_.get();
        FAIL() << (r ? std::string("stopped") : r.error().text);
      }
    }
    ASSERT_TRUE(server_->Listening());
  }
  bool tls_ = false;
  std::string cert_, key_;
  bool stopped_ = false;
  std::unique_ptr<Server> server_;
  std::future<platform::Result<void>> served_;
};

void Echo(Context& c) {
  c.String(200, "text/plain",
           c.Method() + " " + c.RequestURI() + " " + std::to_string(c.Body().size()) + (c.IsTLS() ? " tls" : "") +
               " from " + c.RemoteAddr());
}

TEST(ServerTest, KeepsTheConnectionForTheNextRequest) {
  Running s(Echo);
  e2e::Connection c(s.port());
  for (int i = 0; i < 3; ++i) {
    auto r = c.Call("GET", "/k?i=" + std::to_string(i));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "GET /k?i=" + std::to_string(i) + " 0 from 127.0.0.1");
    EXPECT_FALSE(r->Header("Date").empty());
  }
  auto head = c.Send(e2e::RequestText("HEAD", "/h"));
  ASSERT_TRUE(head);
  auto r = c.Read(5s, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Header("Content-Length"), std::to_string(std::string("HEAD /h 0 from 127.0.0.1").size()));
  auto after = c.Call("GET", "/after");  // nothing of the HEAD body is left on the wire
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "GET /after 0 from 127.0.0.1");
}

// However the client's next request comes (while the handler still runs,
// right behind the answer, in the same packet as the first, after a handler
// slower than the read limit), it is served in order on the same
// connection; and an idle connection is closed by the read limit counted
// from its answer's end, not before.
TEST(ServerTest, TheNextRequestIsServedHoweverItComesAndIdlenessCountsFromTheAnswer) {
  ServerOptions o;
  o.read_timeout = 300ms;
  Running s(
      [](Context& c) {
        if (c.Path() == "/slow") std::this_thread::sleep_for(150ms);    // still running as the next request comes
        if (c.Path() == "/slower") std::this_thread::sleep_for(500ms);  // past the read limit
        Echo(c);
      },
      o);
  enum class Next { kDuringTheHandler, kAfterTheAnswer, kInTheSamePacket, kAfterALongHandler };
  for (Next next : {Next::kDuringTheHandler, Next::kAfterTheAnswer, Next::kInTheSamePacket, Next::kAfterALongHandler}) {
    SCOPED_TRACE(static_cast<int>(next));
    e2e::Connection c(s.port());
    for (int round = 0; round < 3; ++round) {
      const std::string first = next == Next::kAfterALongHandler ? "/slower" : "/slow";
      const std::string second = "/second?" + std::to_string(round);
      if (next == Next::kInTheSamePacket) {
        ASSERT_TRUE(c.Send(e2e::RequestText("GET", first) + e2e::RequestText("GET", second)));
      } else {
        ASSERT_TRUE(c.Send(e2e::RequestText("GET", first)));
        if (next == Next::kDuringTheHandler) {
          std::this_thread::sleep_for(30ms);  // into the handler's 150 ms
          ASSERT_TRUE(c.Send(e2e::RequestText("GET", second)));
        }
      }
      auto a = c.Read(5s);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->body, "GET " + first + " 0 from 127.0.0.1");
      if (next == Next::kAfterTheAnswer || next == Next::kAfterALongHandler) {
        ASSERT_TRUE(c.Send(e2e::RequestText("GET", second)));
      }
      auto b = c.Read(5s);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->body, "GET " + second + " 0 from 127.0.0.1");
    }
    EXPECT_FALSE(c.WaitClosed(100ms)) << "closed before the read limit";
    EXPECT_TRUE(c.WaitClosed(3s)) << "idle past the read limit";
  }
}

// A kept-alive connection waits for its next request with the workers; the
// request is served however it then arrives: whole, its header in pieces,
// its body after a pause, behind "Expect: 100-continue", two in one packet,
// as an answer larger than the socket takes at once, or as an upgrade; and
// the connection goes on in step after each. A client that leaves a
// waiting connection is let go of.
TEST(ServerTest, AWaitingConnectionTakesItsNextRequestHoweverItArrives) {
  const std::string big(4 * 1024 * 1024, 'x');
  Running s([&](Context& c) {
    if (c.Path() == "/big") return c.String(200, "text/plain", big);
    if (c.Path() == "/upgrade") {
      c.Hijack([](platform::http::Upgrade& up) {
        auto& plain = std::get<platform::http::Upgrade::PlainStream>(up.stream);
        boost::asio::write(plain.socket(),
                           boost::asio::buffer(std::string_view("HTTP/1.1 101 Switching\r\n\r\ntaken")));
        plain.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both);
      });
      return;
    }
    Echo(c);
  });
  // Between the pieces of a request, so that the server reads them apart.
  const auto pause = [] { std::this_thread::sleep_for(40ms); };
  const std::string post = e2e::RequestText("POST", "/post", {{"Content-Length", "5"}});
  struct Way {
    const char* name;
    std::function<bool(e2e::Connection&)> send;
    std::string answer;
  };
  const std::vector<Way> ways = {
      {"whole", [](e2e::Connection& c) { return c.Send(e2e::RequestText("GET", "/whole")); }, "GET /whole 0"},
      {"header in pieces",
       [&](e2e::Connection& c) {
         const std::string text = e2e::RequestText("GET", "/pieces");
         if (!c.Send(text.substr(0, 7))) return false;
         pause();
         return c.Send(text.substr(7));
       },
       "GET /pieces 0"},
      {"body after a pause",
       [&](e2e::Connection& c) {
         if (!c.Send(post)) return false;
         pause();
         return c.Send("hello");
       },
       "POST /post 5"},
      {"100-continue",
       [&](e2e::Connection& c) {
         if (!c.Send(e2e::RequestText("POST", "/post", {{"Content-Length", "5"}, {"Expect", "100-continue"}})))
           return false;
         if (!c.ReadUntil("\r\n\r\n", 5s)) return false;
         return c.Send("hello");
       },
       "POST /post 5"},
      {"two in one packet",
       [](e2e::Connection& c) {
         if (!c.Send(e2e::RequestText("GET", "/one") + e2e::RequestText("GET", "/two"))) return false;
         auto one = c.Read(5s);
         return one && one->body == "GET /one 0 from 127.0.0.1";
       },
       "GET /two 0"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    e2e::Connection c(s.port());
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(c.Call("GET", "/before")) << "round " << round;
      pause();  // the connection is left waiting
      ASSERT_TRUE(way.send(c));
      auto a = c.Read(5s);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->body, way.answer + " from 127.0.0.1");
    }
  }
  {
    SCOPED_TRACE("an answer larger than the socket takes");
    e2e::Connection c(s.port());
    ASSERT_TRUE(c.Call("GET", "/before"));
    pause();
    auto a = c.Call("GET", "/big");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body.size(), big.size());
    auto after = c.Call("GET", "/after");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "GET /after 0 from 127.0.0.1");
  }
  {
    SCOPED_TRACE("an upgrade");
    e2e::Connection c(s.port());
    ASSERT_TRUE(c.Call("GET", "/before"));
    pause();
    ASSERT_TRUE(c.Send(e2e::RequestText("GET", "/upgrade")));
    EXPECT_TRUE(c.ReadUntil("taken", 5s));
  }
  for (int i = 0; i < 20; ++i) {  // left while waiting: nothing holds them (the sanitizer build sees leaks)
    e2e::Connection c(s.port());
    ASSERT_TRUE(c.Call("GET", "/before"));
  }
  EXPECT_TRUE(s.Stop(2s)) << "no connection is left behind";
}

// Every hand-over of a connection ends it where it should, whoever holds
// it then: the client's close, the read limit and the stop, each reaching
// a connection parked with the workers and one that a worker is serving.
TEST(ServerTest, TheCloseTheReadLimitAndTheStopReachAConnectionWhoeverHoldsIt) {
  enum class End { kClientCloses, kReadLimit, kStop };
  enum class Holder { kParked, kWorker };
  struct Case {
    End end;
    Holder holder;
  };
  for (const Case& way : {Case{End::kClientCloses, Holder::kParked}, Case{End::kClientCloses, Holder::kWorker},
                          Case{End::kReadLimit, Holder::kParked}, Case{End::kReadLimit, Holder::kWorker},
                          Case{End::kStop, Holder::kParked}, Case{End::kStop, Holder::kWorker}}) {
    SCOPED_TRACE("end " + std::to_string(static_cast<int>(way.end)) + ", holder " +
                 std::to_string(static_cast<int>(way.holder)));
    ServerOptions o;
    o.read_timeout = 400ms;
    std::promise<void> entered, release;
    std::shared_future<void> go = release.get_future().share();
    Running s(
        [&, go](Context& c) {
          if (c.Path() == "/hold") {
            entered.set_value();
            go.wait();
          }
          Echo(c);
        },
        o);
    e2e::Connection c(s.port());
    ASSERT_TRUE(c.Call("GET", "/first"));  // then parked with the workers
    if (way.holder == Holder::kWorker) {
      ASSERT_TRUE(c.Send(e2e::RequestText("GET", "/hold")));
      ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    } else {
      std::this_thread::sleep_for(50ms);  // so that the wait with the workers began
    }
    std::future<platform::Result<void>> stopped;
    switch (way.end) {
      case End::kClientCloses:
        c.ShutdownWrite();
        break;
      case End::kReadLimit:
        std::this_thread::sleep_for(o.read_timeout + 200ms);  // past the limit, from the answer or the request
        break;
      case End::kStop:
        stopped = std::async(std::launch::async, [&] { return s.Stop(5s); });
        // The stop has begun once the server takes no new connection.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !e2e::Connection(s.port()).connected(); }, 5s));
        break;
    }
    if (way.holder == Holder::kWorker) {
      EXPECT_EQ(s.server().Counts().connections, 1u) << "a worker's connection waits for its answer";
      release.set_value();
      auto answer = c.Read(5s);
      ASSERT_TRUE(answer) << "the request in progress is answered";
      EXPECT_EQ(answer->body, "GET /hold 0 from 127.0.0.1");
      if (way.end == End::kStop) {
        EXPECT_EQ(answer->Header("Connection"), "close");
      }
    }
    EXPECT_TRUE(c.WaitClosed(way.end == End::kReadLimit ? 3s : 2s)) << "the connection ends";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return s.server().Counts().connections == 0; }, 5s)) << "nothing holds it";
    if (way.end == End::kStop) {
      EXPECT_TRUE(stopped.get());
    }
    if (way.holder == Holder::kParked) release.set_value();
  }
}

TEST(ServerTest, FramingIsTheServersAndHeadersCannotSplitTheAnswer) {
  Running s([](Context& c) {
    c.SetHeader("X-Ok", "fine");
    c.SetHeader("X-Evil", "a\r\nSet-Cookie: stolen=1");
    c.SetHeader("Content-Length", "9999");
    c.String(200, "text/plain", "body");
  });
  e2e::Connection c(s.port());
  auto r = c.Call("GET", "/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Header("X-Ok"), "fine");
  EXPECT_FALSE(r->HasHeader("X-Evil"));
  EXPECT_FALSE(r->HasHeader("Set-Cookie"));
  EXPECT_EQ(r->Header("Content-Length"), "4");
  EXPECT_EQ(r->body, "body");
  ASSERT_TRUE(c.Call("GET", "/again")) << "the connection is still in step";

  e2e::Connection old(s.port());  // HTTP/1.0 closes unless asked to keep alive
  old.Send("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  auto kept = old.Read();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Header("Connection"), "keep-alive");
  old.Send("GET /b HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(old.Read());
  EXPECT_TRUE(old.WaitClosed(2s));
}

TEST(ServerTest, FrontAnswersOnTheIoThreadWithoutAWorker) {
  std::atomic<int> worker_calls{0};
  ServerOptions o;
  o.workers = 1;
  std::promise<void> release, entered;
  std::shared_future<void> go = release.get_future().share();
  Running s(
      [&, go](Context& c) {
        ++worker_calls;
        if (c.Path() == "/block") {
          entered.set_value();
          go.wait();
        }
        Echo(c);
      },
      o,
      [](Context& c) {
        if (c.Path() != "/front") return false;
        c.String(200, "text/plain", "front");
        return true;
      });
  e2e::Connection blocked(s.port());
  blocked.Send(e2e::RequestText("GET", "/block"));
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  auto r = e2e::Call(s.port(), "GET", "/front");  // the only worker is busy
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "front");
  release.set_value();
  ASSERT_TRUE(blocked.Read());
  EXPECT_EQ(worker_calls, 1);
}

// The threads of this process named `name`, but those in `leave_out`:
// their ids, count and context switches (each wake of a waiting thread is one).
struct Threads {
  std::set<std::string> ids;
  int count = 0;
  long switches = 0;
};
Threads threads_named(std::string_view name, const std::set<std::string>& leave_out = {}) {
  Threads t;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    const std::string id = task.path().filename().string();
    if (!std::getline(comm, line) || line != name || leave_out.contains(id)) continue;
    t.ids.insert(id);
    ++t.count;
    std::ifstream status(task.path() / "status");
    while (std::getline(status, line))
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        t.switches += std::stol(line.substr(line.find(':') + 1));
  }
  return t;
}

// A flood the front refuses, on many kept-alive connections each of which
// a worker served before: the refusals are answered on the I/O threads.
// A connection waiting with the workers may wake one for its first refused
// request, and then stays with its I/O thread.
TEST(ServerTest, AFloodTheFrontRefusesIsAnsweredWithoutWakingTheWorkers) {
  std::atomic<bool> refusing{false};
  // Threads of that name that are not this server's (a thread takes the
  // name of the one that started it).
  const std::set<std::string> others = threads_named(platform::http::kWorkerThreadName).ids;
  ServerOptions o;
  o.workers = 4;
  Running s(Echo, o, [&](Context& c) {
    if (!refusing) return false;
    c.String(500, "text/plain", "refused");
    return true;
  });
  constexpr int kClients = 8, kConnectionsEach = 8, kRequestsEach = 100;
  constexpr int kConnections = kClients * kConnectionsEach;
  std::vector<std::unique_ptr<e2e::Connection>> connections;
  for (int i = 0; i < kConnections; ++i) {
    connections.push_back(std::make_unique<e2e::Connection>(s.port()));
    auto served = connections.back()->Call("GET", "/served");
    ASSERT_TRUE(served);
    ASSERT_EQ(served->status, 200);
  }
  const auto before = s.server().Counts();
  EXPECT_EQ(before.handled, static_cast<std::uint64_t>(kConnections));
  const Threads workers_before = threads_named(platform::http::kWorkerThreadName, others);
  ASSERT_EQ(workers_before.count, 4);
  refusing = true;
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client)
    clients.emplace_back([&, client] {
      for (int i = 0; i < kRequestsEach; ++i)
        for (int k = 0; k < kConnectionsEach; ++k) {
          auto r = connections[static_cast<std::size_t>(client * kConnectionsEach + k)]->Call("GET", "/info");
          if (r && r->status == 500 && r->body == "refused") ++refused;
        }
    });
  for (auto& t : clients) t.join();
  const auto after = s.server().Counts();
  const Threads workers_after = threads_named(platform::http::kWorkerThreadName, others);
  constexpr int kFlood = kConnections * kRequestsEach;
  EXPECT_EQ(refused.load(), kFlood);
  EXPECT_EQ(after.handled, before.handled) << "no refused request reached the handler";
  EXPECT_EQ(after.front_on_io + after.front_on_workers - before.front_on_io - before.front_on_workers,
            static_cast<std::uint64_t>(kFlood));
  EXPECT_LE(after.front_on_workers - before.front_on_workers, static_cast<std::uint64_t>(kConnections))
      << "at most the first refusal of each waiting connection woke a worker";
  // A wake is a switch into the worker and one out of it when it waits
  // again; the rest of the flood passes them by.
  EXPECT_LE(workers_after.switches - workers_before.switches, 4L * kConnections)
      << "the workers were woken for " << kFlood << " refusals";
  EXPECT_EQ(after.connections, static_cast<std::size_t>(kConnections));
}

// A body over the limit is never read, so nothing after its header can be
// framed with certainty: whether the client sends the body, or stops at the
// refusal and goes on with its next request, the refusal says so and ends
// the connection, and nothing that follows on it is served.
TEST(ServerTest, BodyOverTheLimitIsRefusedUnreadAndItsConnectionClosed) {
  std::atomic<int> calls{0};
  ServerOptions o;
  o.body_limit = 1024;
  Running s(
      [&](Context& c) {
        ++calls;
        Echo(c);
      },
      o);
  const std::string next = e2e::RequestText("GET", "/next");
  struct Case {
    std::string name, after_header;
  } cases[] = {
      {"the body sent whole", std::string(5000, 'x')},
      {"the body sent whole, a request behind it", std::string(5000, 'x') + next},
      {"a request in place of the body", next},
      {"a request at the body's start", next + std::string(5000 - next.size(), 'x')},
  };
  for (const auto& c : cases) {
    e2e::Connection conn(s.port());
    ASSERT_TRUE(conn.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n")) << c.name;
    auto r = conn.Read();
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, 413) << c.name;
    EXPECT_EQ(r->Header("Connection"), "close") << c.name;
    conn.Send(c.after_header);
    EXPECT_TRUE(conn.WaitClosed(3s)) << c.name << ": the connection stays open or a second answer came";
  }
  EXPECT_EQ(calls, 0) << "the handler never sees a body over the limit, nor what follows it";
  auto fresh = e2e::Call(s.port(), "POST", "/small", {}, std::string(1024, 'y'));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 200);
  EXPECT_EQ(fresh->body, "POST /small 1024 from 127.0.0.1");
}

TEST(ServerTest, OversizedBodiesThatCannotBeSkippedCloseAfterTheRefusal) {
  ServerOptions o;
  o.body_limit = 1024;
  Running s(Echo, o);
  {  // the client waits for a go-ahead it will not get
    e2e::Connection c(s.port());
    c.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\nExpect: 100-continue\r\n\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_TRUE(c.WaitClosed(2s));
  }
  {  // a chunked body that grows past the limit
    e2e::Connection c(s.port());
    c.Send("POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'z') +
           "\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_TRUE(c.WaitClosed(2s));
  }
  {  // within the limit the go-ahead comes, then the answer
    e2e::Connection c(s.port());
    c.Send("POST /ok HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
    ASSERT_TRUE(c.ReadUntil("HTTP/1.1 100 Continue\r\n\r\n"));
    c.Send("abc");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "POST /ok 3 from 127.0.0.1");
  }
}

TEST(ServerTest, HostileClientsNeverStopTheServer) {
  ServerOptions o;
  o.header_limit = 4096;
  o.read_timeout = 300ms;
  Running s(Echo, o);
  {
    e2e::Connection c(s.port());
    c.Send("GET /x HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(8000, 'a') + "\r\n\r\n");
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 431);
    EXPECT_TRUE(c.WaitClosed(2s));
  }
  for (const char* garbage : {"GARBAGE\r\n\r\n", "GET /x HTTP/9.9\r\n\r\n", "GET /x HTTP/1.1\r\nNo colon here\r\n\r\n",
                              "\x01\x02\x03\r\n\r\n"}) {
    e2e::Connection c(s.port());
    c.Send(garbage);
    auto r = c.Read(2s);
    if (r) {
      EXPECT_EQ(r->status, 400) << garbage;
    }
    EXPECT_TRUE(c.WaitClosed(2s)) << garbage;
  }
  {  // a slow sender is cut off after the read time limit
    e2e::Connection c(s.port());
    c.Send("GET /slow HTTP/1.1\r\nHo");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.WaitClosed(3s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  }
  {  // an idle keep-alive connection too
    e2e::Connection c(s.port());
    ASSERT_TRUE(c.Call("GET", "/once"));
    EXPECT_TRUE(c.WaitClosed(3s));
  }
  {  // a client that stops sending still gets its answer
    e2e::Connection c(s.port());
    c.Send(e2e::RequestText("GET", "/half"));
    c.ShutdownWrite();
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "GET /half 0 from 127.0.0.1");
    EXPECT_TRUE(c.WaitClosed(2s));
  }
  {  // a client that leaves mid-request
    e2e::Connection c(s.port());
    c.Send("POST /gone HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
  }
  auto alive = e2e::Call(s.port(), "GET", "/alive");
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->status, 200);
}

// Requests whose reading used to end the process, drop the connection
// unanswered or frame a second request out of a body: each gets its
// answer and a close, and nothing behind it on the wire is served.
TEST(ServerTest, HostileFramingIsAnsweredThenClosedAndNothingBehindItIsServed) {
  std::atomic<int> calls{0};
  Running s([&](Context& c) {
    ++calls;
    Echo(c);
  });
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  auto chunked = [](std::string_view body) {
    return "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(body);
  };
  struct Case {
    std::string name, bytes;
    int status;
  } cases[] = {
      {"trailer value of 65534 bytes", chunked("0\r\nX: " + std::string(65534, 'v') + "\r\n\r\n"), 431},
      {"trailer name of 70000 bytes", chunked("0\r\n" + std::string(70000, 'N') + ": v\r\n\r\n"), 431},
      {"gzip coding", "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled, 400},
      {"bad chunk size", chunked("zz\r\nabc\r\n0\r\n\r\n") + smuggled, 400},
      {"chunk data too long", chunked("3\r\nabcdef\r\n0\r\n\r\n") + smuggled, 400},
      {"bare line feeds in every chunk line", chunked("3\nabc\n0\n\n") + smuggled, 400},
      {"a last chunk ended by bare line feeds", chunked("3\r\nabc\r\n0\n\n") + smuggled, 400},
      {"a trailer line ended by a bare line feed", chunked("0\r\nX: y\n\r\n"), 400},
      {"no Host", "GET /nohost HTTP/1.1\r\n\r\n" + smuggled, 400},
  };
  for (const auto& c : cases) {
    e2e::Connection conn(s.port());
    conn.Send(c.bytes);
    auto r = conn.Read(5s);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_EQ(r->Header("Connection"), "close") << c.name;
    EXPECT_TRUE(conn.WaitClosed(2s)) << c.name << ": nothing more is answered on that connection";
  }
  EXPECT_EQ(calls, 0);
  auto alive = e2e::Call(s.port(), "GET", "/alive");
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->status, 200);
}

TEST(ServerTest, ABodyTrickledAfterItsRefusalIsCutOffWithinOneReadTimeLimit) {
  ServerOptions o;
  o.body_limit = 1024;
  o.read_timeout = 500ms;
  Running s(Echo, o);
  e2e::Connection c(s.port());
  c.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  // One byte each 100 ms: every read succeeds well within the limit.
  auto open_for = c.TrickleUntilClosed(100ms, 5s);
  ASSERT_TRUE(open_for) << "the trickle kept the connection";
  EXPECT_LT(*open_for, 2s);
}

TEST(ServerTest, ARefusedClientThatGoesOnSendingStillReadsItsAnswer) {
  ServerOptions o;
  o.body_limit = 1024;
  Running s(Echo, o);
  e2e::Connection c(s.port());
  // Refused at the first chunk's size, with megabytes still on their way.
  ASSERT_TRUE(c.Send("POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n300000\r\n" +
                     std::string(3 * 1024 * 1024, 'z')));
  auto r = c.Read(5s);
  ASSERT_TRUE(r) << "the answer was lost to a reset";
  EXPECT_EQ(r->status, 413);
  EXPECT_TRUE(c.WaitClosed(3s));
}

TEST(ServerTest, LargeBodiesArriveWholeDeclaredOrChunked) {
  auto digest = [](std::string_view body) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : body) h = (h ^ ch) * 1099511628211ull;
    return std::to_string(body.size()) + ":" + std::to_string(h);
  };
  Running s([&](Context& c) { c.String(200, "text/plain", digest(c.Body())); });
  std::string body(8 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 3);
  e2e::Connection c(s.port());
  auto declared = c.Call("POST", "/up", {}, body);
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->body, digest(body));
  std::string chunks = "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 100000) {
    const std::size_t n = std::min<std::size_t>(100000, body.size() - at);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    chunks += size + body.substr(at, n) + "\r\n";
  }
  chunks += "0\r\nX-Sum: 1\r\n\r\n";
  c.Send(chunks);
  auto chunked = c.Read();
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->body, digest(body));
}

TEST(ServerTest, FileBodiesAreSentInPiecesAndTheConnectionGoesOn) {
  testsupport::TempDir dir;
  std::string content(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  dir.Write("big.bin", content);
  dir.Write("empty.bin", "");
  const std::filesystem::path root = dir.path();
  Running s([&](Context& c) {
    auto file = platform::http::FileBody::Open(root / c.Path().substr(1));
    if (!file) return c.String(404, "text/plain", "none");
    if (c.Path() == "/big.bin" && c.Query("shrink")) std::filesystem::resize_file(root / "big.bin", 100000);
    c.File(200, "application/octet-stream", std::move(file));
  });
  e2e::Connection c(s.port());
  auto whole = c.Call("GET", "/big.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Header("Content-Length"), std::to_string(content.size()));
  EXPECT_TRUE(whole->body == content) << "the file's bytes, in order";
  ASSERT_TRUE(c.Send(e2e::RequestText("HEAD", "/big.bin")));
  auto head = c.Read(5s, true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Header("Content-Length"), std::to_string(content.size()));
  auto empty = c.Call("GET", "/empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Header("Content-Length"), "0");
  auto after = c.Call("GET", "/missing");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "none");

  // A file cut short while it is sent cannot keep its announced length.
  e2e::Connection cut(s.port());
  cut.Send(e2e::RequestText("GET", "/big.bin?shrink=1"));
  EXPECT_FALSE(cut.Read(5s));
  EXPECT_TRUE(cut.WaitClosed(2s));
}

// A client with a small receive window that reads its large answer all
// the while, a little at a time, for far longer than the write time limit.
// Returns what it read once that ends with `last` (or at the connection's
// end, or when `within` has passed).
std::string read_steadily(int fd, std::string_view last, std::chrono::seconds within) {
  std::string got;
  char piece[4096];
  const auto until = std::chrono::steady_clock::now() + within;
  while (!got.ends_with(last) && std::chrono::steady_clock::now() < until) {
    const ssize_t n = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
    if (n == 0) break;
    if (n > 0) got.append(piece, static_cast<std::size_t>(n));
    // The reader's pace: a piece every two milliseconds, so that the 2 MiB
    // answer takes it at least a second, twice the write time limit.
    std::this_thread::sleep_for(2ms);
  }
  return got;
}

int small_window_connection(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int window = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The write time limit bounds a stall, not the whole answer: a reader that
// keeps reading gets all of a large answer, a string or a file, and the
// request sent behind it, however long that takes; one that stops reading
// is ended once the limit passes with nothing taken, and that is logged.
TEST(ServerTest, TheWriteLimitEndsAStalledAnswerNeverASlowReadersAndSaysSo) {
  testsupport::TempDir dir;
  std::string content(2 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  dir.Write("big.bin", content);
  // Larger than the socket's buffers take (4 MiB at most here), so that an
  // answer nobody reads stalls in the server.
  const std::string huge(24 * 1024 * 1024, 'h');
  dir.Write("huge.bin", huge);
  const std::filesystem::path root = dir.path();
  ServerOptions o;
  o.write_timeout = 500ms;
  Running s(
      [&](Context& c) {
        const bool stall = c.Query("stall") == "1";
        if (c.Path() == "/file")
          return c.File(200, "application/octet-stream",
                        platform::http::FileBody::Open(root / (stall ? "huge.bin" : "big.bin")));
        if (c.Path() == "/string") return c.String(200, "application/octet-stream", stall ? huge : content);
        c.String(200, "text/plain", "after");
      },
      o);
  for (const std::string target : {"/file", "/string"}) {
    SCOPED_TRACE(target);
    const std::string head = "HTTP/1.1 200 OK\r\n";
    {
      const int fd = small_window_connection(s.port());
      ASSERT_GE(fd, 0);
      const std::string requests = e2e::RequestText("GET", target) + e2e::RequestText("GET", "/after");
      ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
      const auto start = std::chrono::steady_clock::now();
      // Up to the end of the answer behind the large one.
      const std::string got = read_steadily(fd, "\r\n\r\nafter", 60s);
      ::close(fd);
      EXPECT_GT(std::chrono::steady_clock::now() - start, o.write_timeout) << "the reading outlasted the limit";
      const std::size_t body = got.find("\r\n\r\n");
      ASSERT_NE(body, std::string::npos);
      ASSERT_GE(got.size(), body + 4 + content.size()) << "cut short";
      EXPECT_TRUE(got.compare(body + 4, content.size(), content) == 0);
      const std::string rest = got.substr(body + 4 + content.size());
      EXPECT_TRUE(rest.starts_with(head)) << "the request behind it is answered";
      EXPECT_TRUE(rest.ends_with("\r\n\r\nafter")) << rest;
    }
    {
      testing::internal::CaptureStderr();
      const int fd = small_window_connection(s.port());
      ASSERT_GE(fd, 0);
      const std::string request = e2e::RequestText("GET", target + "?stall=1");
      ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
      // Reads the answer's first bytes, then nothing: the answer stalls.
      char first[64];
      ASSERT_GT(::recv(fd, first, sizeof first, 0), 0);
      // The connection of the block before ends on the server's side once
      // it has seen the close, at a moment of its own.
      ASSERT_TRUE(testsupport::WaitUntil([&] { return s.server().Counts().connections == 1; }, 15s))
          << s.server().Counts().connections;
      const bool ended = testsupport::WaitUntil([&] { return s.server().Counts().connections == 0; }, 15s);
      const std::string log = testing::internal::GetCapturedStderr();
      ::close(fd);
      EXPECT_TRUE(ended) << "a stalled answer is ended by the limit";
      EXPECT_NE(log.find("ended by the write time limit"), std::string::npos) << log;
    }
  }
}

TEST(ServerTest, FailureNobodyAnsweredClosesTheConnectionOnly) {
  Running s([](Context& c) {
    if (c.Path() == "/boom") throw 42;
    Echo(c);
  });
  e2e::Connection c(s.port());
  c.Send(e2e::RequestText("GET", "/boom"));
  EXPECT_FALSE(c.Read(2s));
  auto r = e2e::Call(s.port(), "GET", "/fine");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST(ServerTest, WorkAfterTheAnswerWaitsForNoAnswerAndTheStopWaitsForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done{0};
  Running s([&](Context& c) {
    Echo(c);
    platform::http::AfterAnswer(c, [&done, released](const Context&) {
      released.wait();
      ++done;
    });
  });
  // Two requests sent at once on one connection: both answers come, in
  // their order, while the work of each is held back.
  e2e::Connection c(s.port());
  ASSERT_TRUE(c.Send(e2e::RequestText("GET", "/one") + e2e::RequestText("GET", "/two")));
  auto one = c.Read(5s);
  auto two = c.Read(5s);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->body, "GET /one 0 from 127.0.0.1");
  EXPECT_EQ(two->body, "GET /two 0 from 127.0.0.1");
  EXPECT_EQ(done, 0);
  auto stopped = std::async(std::launch::async, [&] { return s.Stop(5s); });
  release.set_value();
  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(done, 2);
}

// The threads of this process that carry the I/O threads' name.
int io_threads_running() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == platform::http::kIoThreadName) ++n;
  }
  return n;
}

// Without a count of its own the server starts one I/O thread per core it
// may run on, not per core of the machine: a process pinned to one core
// that ran eight would only have them take turns.
TEST(ServerTest, IoThreadsAreOnePerCoreTheProcessMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  ASSERT_GE(cpus.size(), 2u) << "the test needs two cores to pin to";
  for (std::size_t cores : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(cores) + " cores");
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (std::size_t i = 0; i < cores; ++i) CPU_SET(cpus[i], &pinned);
    // The serving thread and the threads it starts take this thread's cores.
    ASSERT_EQ(sched_setaffinity(0, sizeof pinned, &pinned), 0);
    ServerOptions o;
    o.address = "127.0.0.1:0";
    o.workers = 2;
    Server server(o, Echo);
    auto served = std::async(std::launch::async, [&] { return server.ListenAndServe(); });
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Listening(); }, 5s));
    EXPECT_EQ(io_threads_running(), static_cast<int>(cores));
    auto r = e2e::Call(server.Port(), "GET", "/served");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(server.Shutdown(std::chrono::steady_clock::now() + 2s));
    EXPECT_TRUE(served.get());
  }
}

TEST(ServerTest, TooManyRequestsAtOnceAreRefusedWithServiceUnavailable) {
  std::promise<void> release, entered;
  std::shared_future<void> go = release.get_future().share();
  ServerOptions o;
  o.max_pending = 1;
  Running s(
      [go, &entered](Context& c) {
        if (c.Path() == "/wait") {
          entered.set_value();
          go.wait();
        }
        Echo(c);
      },
      o);
  e2e::Connection first(s.port());
  first.Send(e2e::RequestText("GET", "/wait"));
  // Counted as pending from before it reaches the worker until it is answered.
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  auto second = e2e::Call(s.port(), "GET", "/now");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 503);
  release.set_value();
  auto r = first.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST(ServerTest, HijackHandsOverTheStreamAndTheRequest) {
  Running s([](Context& c) {
    if (c.GetHeader("Upgrade") != "websocket") return Echo(c);
    c.Hijack([](platform::http::Upgrade& up) {
      auto* plain = std::get_if<platform::http::Upgrade::PlainStream>(&up.stream);
      ASSERT_NE(plain, nullptr);
      std::string reply =
          "HTTP/1.1 101 Switching Protocols\r\nX-Target: " + std::string(up.request.target()) + "\r\n\r\ntaken";
      boost::beast::get_lowest_layer(*plain).expires_never();
      boost::asio::write(plain->socket(), boost::asio::buffer(reply));
      plain->socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both);
    });
  });
  e2e::Connection c(s.port());
  c.Send(e2e::RequestText("GET", "/ws/1/chat", {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}}));
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 101);
  EXPECT_EQ(r->Header("X-Target"), "/ws/1/chat");
  EXPECT_EQ(r->body, "taken");
  EXPECT_TRUE(s.Stop(1s)) << "a taken connection does not hold up the stop";
}

TEST(ServerTest, StopClosesIdleConnectionsAndFinishesRequestsInProgress) {
  std::promise<void> entered;
  std::atomic<bool> handled{false};
  Running s([&entered, &handled](Context& c) {
    if (c.Path() == "/slow") {
      entered.set_value();
      std::this_thread::sleep_for(300ms);  // the work the stop has to wait for
    }
    Echo(c);
    if (c.Path() == "/slow") handled = true;
  });
  e2e::Connection idle(s.port());
  ASSERT_TRUE(idle.Call("GET", "/first"));
  e2e::Connection busy(s.port());
  busy.Send(e2e::RequestText("GET", "/slow"));
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(s.Stop(30s));
  EXPECT_TRUE(handled) << "the stop returned before the request in progress was done";
  EXPECT_TRUE(idle.WaitClosed(1s));
  auto r = busy.Read(1s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "GET /slow 0 from 127.0.0.1");
  EXPECT_EQ(r->Header("Connection"), "close");
  EXPECT_FALSE(e2e::Connection(s.port()).Call("GET", "/late")) << "no new connections after the stop";
}

TEST(ServerTest, StopReportsThePassedDeadline) {
  std::promise<void> release, entered;
  std::shared_future<void> go = release.get_future().share();
  Running s([&entered, go](Context& c) {
    entered.set_value();
    go.wait();
    Echo(c);
  });
  e2e::Connection busy(s.port());
  busy.Send(e2e::RequestText("GET", "/long"));
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  auto r = s.Stop(200ms);
  release.set_value();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "context deadline exceeded");
}

// The server command destroys its Server as soon as Shutdown has returned,
// while the thread that called ListenAndServe may still be on its way out.
TEST(ServerTest, MayBeDestroyedOnceStoppedWhileServingStillReturns) {
  for (int round = 0; round < 20; ++round) {
    ServerOptions o;
    o.address = "127.0.0.1:0";
    o.io_threads = 1;
    o.workers = 1;
    auto server = std::make_unique<Server>(o, Echo);
    std::atomic<bool> served{false};
    std::thread listener([&server, &served] {
      Server* s = server.get();
      served = s->ListenAndServe().has_value();
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server->Listening(); }, 5s, 1ms));
    ASSERT_TRUE(server->Shutdown(std::chrono::steady_clock::now() + 2s));
    server.reset();
    listener.join();
    EXPECT_TRUE(served);
  }
}

TEST(ServerTest, ListenFailureIsReportedWithTheAddress) {
  Running first(Echo);
  ServerOptions o;
  o.address = "127.0.0.1:" + std::to_string(first.port());
  Server second(o, Echo);
  auto r = second.ListenAndServe();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "listen tcp 127.0.0.1:" + std::to_string(first.port()) + ": bind: Address already in use");
  auto missing = Server(o, Echo).ListenAndServeTLS("/nonexistent/cert.pem", "/nonexistent/key.pem");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "open /nonexistent/cert.pem: no such file or directory");
}

// A self-signed certificate and its key in `dir`: {cert, key}.
std::pair<std::string, std::string> make_certificate(const testsupport::TempDir& dir) {
  const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 -keyout " + key +
                           " -out " + cert + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
  return {cert, key};
}

// Standard output of a shell command.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(ServerTest, ServesTlsWithTheGivenCertificate) {
  testsupport::TempDir dir;
  const auto [cert, key] = make_certificate(dir);
  Running s(Echo, cert, key);
  const std::string out = output_of("curl -sk https://127.0.0.1:" + std::to_string(s.port()) + "/secure 2>&1");
  EXPECT_EQ(out, "GET /secure 0 tls from 127.0.0.1");
  e2e::Connection plain(s.port());
  plain.Send(e2e::RequestText("GET", "/plain"));
  EXPECT_FALSE(plain.Read(2s)) << "plain HTTP on the TLS port gets no answer";
}

// Over TLS the same reader frames the request: a bare line feed in the
// chunk framing is answered 400, not left waiting for the read timeout.
TEST(ServerTest, TlsRefusesBareLineFeedsInChunkedFraming) {
  testsupport::TempDir dir;
  const auto [cert, key] = make_certificate(dir);
  ServerOptions options;
  options.read_timeout = 60s;  // far longer than the client waits below
  Running s(Echo, cert, key, options);
  dir.Write("request", "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\nabc\n0\n\n");
  // s_client stays for the answer after its input ends (-quiet) and ends
  // when the server closes; `timeout` only bounds a failing run.
  const std::string out =
      output_of("timeout 20 openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(s.port()) + " < " +
                dir.path() + "/request 2>/dev/null");
  EXPECT_TRUE(out.starts_with("HTTP/1.1 400")) << out;
}

}  // namespace
