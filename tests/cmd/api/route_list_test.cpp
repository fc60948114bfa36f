// The route list of `server -a`: one message on "api_check_queue" of the
// in-process queue, with every route and an empty "__host".
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "cmd/api/router.h"
#include "common/storage/storage.h"

// The test runs the in-process queue on a second thread, sends a two-route list through
// SendRouteList and takes the message back through a promise. The checks work on a copy of its
// values, after the queue is shut down and its thread joined.
TEST(RouteListTest, OneMessageCarriesEveryRouteAndAnEmptyHost) {
  common::global::Runtime runtime;
  auto queue = common::storage::LogQueue(runtime, "");
  std::promise<boost::json::object> got;
  queue->Register("api_check_queue", [&](const platform::queue::Message& m) -> std::expected<void, std::string> {
    // A promise takes one value: a second message on this name would make set_value throw
    // std::future_error.
    got.set_value(m.values);
    return {};
  });
  std::thread runner([queue] { queue->Run(); });

  cmd::api::SendRouteList(runtime, {{"GET", "/info", "Ping"}, {"GET", "/api/v1/sys-api/:id", "SysApi.Get"}});
  auto arrived = got.get_future();
  ASSERT_EQ(arrived.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const boost::json::object values = arrived.get();
  queue->Shutdown();
  runner.join();

  EXPECT_EQ(values.at("__host"), "");
  // The text is compared whole, so the order of the routes and of the keys counts too.
  EXPECT_EQ(boost::json::serialize(values.at("List")),
            R"([{"HttpMethod":"GET","RelativePath":"/info","Handler":"Ping"},)"
            R"({"HttpMethod":"GET","RelativePath":"/api/v1/sys-api/:id","Handler":"SysApi.Get"}])");
}
