/*
 * Runs commands for tests with their output captured, and provides temporary folders and small
 * helpers around them. Run forks, redirects the child's two output streams into pipes, drains both
 * until they close and only then collects the exit status. A TempDir owns its folder and can serve
 * as the working folder of such a run, provided it outlives it.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

// Failing to set up the pipes or the fork throws, whereas a folder or program that cannot be used
// shows as status 127.
RunResult Run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::map<std::string, std::string>& env) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(err[0]), close(out[1]), close(err[1]);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // No shared-memory counters in libmongoc: their set-up warns on stderr
    // when many test processes share /dev/shm, and tests compare stderr.
    setenv("MONGOC_DISABLE_SHM", "1", 0);
    // Applied last and with overwriting on, so a test can override even the setting above.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] has to be a path; a relative one is resolved against
    // cwd.
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held these write ends open, the reads below would never see the end of the
  // output.
  close(out[1]), close(err[1]);
  RunResult r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[4096];
  while (open_fds > 0) {
    // Both pipes are watched together; draining one first could leave the child blocked on the
    // other once it is full.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished stream is no longer reported.
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed by SIGKILL (9) gives 128 + 9 = 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

std::string WithoutNoRegistryLine(std::string_view out) {
  std::string kept;
  while (!out.empty()) {
    const size_t end = out.find('\n');
    const std::string_view line = out.substr(0, end == std::string_view::npos ? out.size() : end + 1);
    // kNoRegistryLine includes its newline, so a last line cut off before the newline is kept.
    if (!line.ends_with(kNoRegistryLine)) kept += line;
    out.remove_prefix(line.size());
  }
  return kept;
}

std::string BrandelPath() {
  const char* p = std::getenv("BRANDEL_EXE");
  if (!p) throw std::runtime_error("BRANDEL_EXE is not set");
  return p;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brandel-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& contents) const {
  const auto p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << contents;
}

}  // namespace testsupport
