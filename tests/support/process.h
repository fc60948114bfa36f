// Running the built executable from tests: a command in a working folder,
// its standard output, standard error and exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs `argv` in folder `cwd` with the extra environment `env`, waits for it.
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::map<std::string, std::string>& env = {});

// The built brandel executable (from BRANDEL_EXE, set by CMake).
std::string BrandelPath();

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `contents` to path()/relative, creating folders.
  void Write(const std::string& relative, const std::string& contents) const;

 private:
  std::string path_;
};

}  // namespace testsupport
