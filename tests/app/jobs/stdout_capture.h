// Standard output of the test process sent to a file while the object
// lives, readable at any time (lines of runs on other threads included).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "wait.h"

namespace jobstest {

class StdoutCapture {
 public:
  StdoutCapture() {
    std::cout.flush();
    std::fflush(stdout);
    char name[] = "/tmp/jobs-stdout-XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fd_, STDOUT_FILENO);
  }
  ~StdoutCapture() {
    // Failures reported while capturing were written into the capture: a
    // failed test shows them, with the lines around them.
    const std::string captured = ::testing::Test::HasFailure() ? Text() : std::string();
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    if (!captured.empty()) std::cout << "--- captured standard output ---\n" << captured << std::flush;
    ::close(saved_);
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  std::string Text() const {
    std::cout.flush();
    std::fflush(stdout);
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Waits (real time) until the output matches `pattern` somewhere.
  bool WaitFor(const std::string& pattern, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    const std::regex re(pattern);
    return testsupport::WaitUntil([&] { return std::regex_search(Text(), re); }, limit, std::chrono::milliseconds(5));
  }

  // How many lines match `pattern` entirely.
  std::size_t CountLines(const std::string& pattern) const {
    const std::regex re(pattern);
    std::istringstream in(Text());
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
      if (std::regex_match(line, re)) ++n;
    return n;
  }

 private:
  int fd_ = -1, saved_ = -1;
  std::string path_;
};

// A job time at the start of a line, as a pattern.
inline const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

// `text` with the pattern characters escaped.
inline std::string Lit(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

}  // namespace jobstest
