// The metrics text: HELP and TYPE before each sample, shortest numbers, the
// process's own figures from /proc/self/stat.
#include "platform/metrics/metrics.h"

#include <gtest/gtest.h>

#include <set>

namespace pm = platform::metrics;

TEST(Metrics, ExpositionWritesHelpTypeAndShortestNumbers) {
  const std::string text = pm::Exposition({{"a_total", "Counts \\ things\nhere.", "counter", 100},
                                           {"b_bytes", "Bytes.", "gauge", 0.25},
                                           {"c_max", "Unlimited.", "gauge", 18446744073709551615.0}});
  EXPECT_EQ(text,
            "# HELP a_total Counts \\\\ things\\nhere.\n# TYPE a_total counter\na_total 100\n"
            "# HELP b_bytes Bytes.\n# TYPE b_bytes gauge\nb_bytes 0.25\n"
            "# HELP c_max Unlimited.\n# TYPE c_max gauge\nc_max 18446744073709551616\n");
}

TEST(Metrics, ProcStatFieldsAfterTheLastParenthesis) {
  const std::string line =
      "4242 (odd) name) S 1 4242 4242 0 -1 4194560 500 0 0 0 250 75 0 0 20 0 9 0 123456 104857600 2560 "
      "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
  const auto s = pm::ParseProcStat(line);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->utime, 250u);
  EXPECT_EQ(s->stime, 75u);
  EXPECT_EQ(s->starttime, 123456u);
  EXPECT_EQ(s->vsize, 104857600u);
  EXPECT_EQ(s->rss, 2560);
  EXPECT_FALSE(pm::ParseProcStat("no parenthesis"));
  EXPECT_FALSE(pm::ParseProcStat("1 (x) S 1 2 3"));
}

TEST(Metrics, ProcessFiguresOfThisProcess) {
  std::set<std::string> names;
  for (const auto& m : pm::ProcessMetrics()) {
    names.insert(m.name);
    EXPECT_FALSE(m.help.empty()) << m.name;
    EXPECT_EQ(m.type, m.name.ends_with("_total") ? "counter" : "gauge") << m.name;
    if (m.name != "process_cpu_seconds_total") {
      EXPECT_GT(m.value, 0) << m.name;
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"process_cpu_seconds_total", "process_open_fds", "process_max_fds",
                                          "process_virtual_memory_bytes", "process_virtual_memory_max_bytes",
                                          "process_resident_memory_bytes", "process_start_time_seconds"}));
}

TEST(Metrics, HandlerAnswersTheTextFormat) {
  platform::http::Context c(platform::http::Request{"GET", "/api/v1/metrics"});
  pm::Handler(c);
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_EQ(c.ResponseHeader("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_NE(c.GetResponse().body.find("\nprocess_start_time_seconds "), std::string::npos);
}
