// A connection's holder: each hand-over starts where it should, and one
// that does not stops a checked build at once.
#include "platform/http/session/owner.h"

#include <gtest/gtest.h>

namespace {

using platform::http::session::Holder;
using platform::http::session::Owner;

TEST(ConnectionOwnerTest, EveryRoadOfAConnectionHandsItOnInTurn) {
  Owner owner;
  EXPECT_EQ(owner.Now(), Holder::kIoThread);
  owner.IoThreadToWorker();  // a request for the handler
  EXPECT_EQ(owner.Now(), Holder::kWorker);
  owner.WorkerToParked();  // the answer went out whole
  EXPECT_TRUE(owner.Parked());
  owner.ParkedToWorker();  // the next request woke a worker
  owner.WorkerToParked();
  owner.ParkedToWorker();    // or the workers' wait refused it
  owner.WorkerToIoThread();  // a part of a request, the client's end, the front's answer
  EXPECT_EQ(owner.Now(), Holder::kIoThread);
  owner.IoThreadToWorker();
  owner.WorkerToParked();
  owner.ParkedToStop();  // still parked when the threads ended
  EXPECT_EQ(owner.Now(), Holder::kIoThread);
}

#ifdef BRANDEL_HTTP_CHECK_OWNER
TEST(ConnectionOwnerDeathTest, AHandOverFromTheWrongHolderStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Wrong {
    const char* name;
    void (*step)(Owner&);
  };
  const Wrong wrongs[] = {
      {"parked by the I/O thread", [](Owner& o) { o.WorkerToParked(); }},
      {"woken while nobody parked it", [](Owner& o) { o.ParkedToWorker(); }},
      {"handed back by a worker that never had it", [](Owner& o) { o.WorkerToIoThread(); }},
      {"posted twice",
       [](Owner& o) {
         o.IoThreadToWorker();
         o.IoThreadToWorker();
       }},
      {"let go at the stop while a worker has it",
       [](Owner& o) {
         o.IoThreadToWorker();
         o.ParkedToStop();
       }},
  };
  for (const Wrong& wrong : wrongs) {
    SCOPED_TRACE(wrong.name);
    EXPECT_DEATH(
        {
          Owner owner;
          wrong.step(owner);
        },
        "a connection handed on");
  }
}
#endif

}  // namespace
