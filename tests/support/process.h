// Running the built executable from tests: a command in a working folder,
// its standard output, standard error and exit status.
#pragma once

#include <map>
#include <string>
#include <string_view>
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

// The line that every command prints at start when no game database is set
// up to load the game server registry from, after its date and time.
inline constexpr std::string_view kNoRegistryLine =
    " [ERROR] GetGameServerInfoManager GetConn Module err:Module db pool not inited\n";
// `out` without its lines ending in kNoRegistryLine.
std::string WithoutNoRegistryLine(std::string_view out);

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
