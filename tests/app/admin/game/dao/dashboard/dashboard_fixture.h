// The event log and the dashboard store of a test's own GlobalDb on the
// test MongoDB, and what the code under test wrote to standard output.
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game_mongo.h"
#include "platform/json/json.h"
#include "util/date.h"

namespace app::admin::game::dao {

// An hour of the events' time stamps, which count seconds.
inline constexpr int64_t kHour = 3600;

// An event of "local_logs" as the game writes it: its JSON text in "message".
inline platform::mongo::Document Event(std::string_view name, const boost::json::object& args) {
  platform::mongo::Document d;
  d.Text("message", platform::json::serialize(boost::json::object{{"EventName", name}, {"ArgMap", args}}));
  return d;
}

// Local midnight at the start of `date`.
inline int64_t Midnight(const char* date) {
  auto t = util::GetDateFromStr(date);
  EXPECT_TRUE(t) << date;
  return t ? t->unix_seconds() : 0;
}

// Standard output while the object lives (the levelled logger writes there).
class Output {
 public:
  Output() { ::testing::internal::CaptureStdout(); }
  ~Output() {
    if (!taken_) (void)::testing::internal::GetCapturedStdout();
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Ends the capture; the lines written.
  const std::vector<std::string>& Lines() {
    if (!taken_) {
      taken_ = true;
      std::istringstream in(::testing::internal::GetCapturedStdout());
      for (std::string line; std::getline(in, line);) lines_.push_back(line);
    }
    return lines_;
  }
  // How many lines hold `text`.
  size_t Count(std::string_view text) {
    size_t n = 0;
    for (const auto& line : Lines()) n += line.find(text) != std::string::npos;
    return n;
  }
  std::string Text() {
    std::string all;
    for (const auto& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  bool taken_ = false;
  std::vector<std::string> lines_;
};

}  // namespace app::admin::game::dao
