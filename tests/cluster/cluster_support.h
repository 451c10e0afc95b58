// Shared by the cluster tests: whether the one-node test cluster of
// scripts/test-cluster.sh runs, its client commands run without a shell and
// their output captured, and bounded waits for what the cluster does later.
#ifndef FENK_TESTS_CLUSTER_SUPPORT_H
#define FENK_TESTS_CLUSTER_SUPPORT_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace cluster_test {

// True when SLURM_CONF names a configuration and the cluster's start left no
// `unavailable` note; otherwise `why` says what is missing, for GTEST_SKIP().
inline bool ClusterAvailable(std::string *why) {
  namespace fs = std::filesystem;
  const char *conf = std::getenv("SLURM_CONF");
  if (!conf || !*conf) {
    *why = "SLURM_CONF is not set: run the cluster tests through ctest";
    return false;
  }
  // The note first: a start that gave up may have written no configuration.
  const char *dir = std::getenv("FENK_CLUSTER_DIR");
  const fs::path state = dir && *dir ? fs::path(dir) : fs::path(conf).parent_path();
  std::ifstream note(state / "unavailable");
  if (note) {
    std::getline(note, *why);
    if (why->empty()) *why = "test cluster unavailable";
    return false;
  }
  std::error_code ec;
  if (!fs::is_regular_file(conf, ec)) {
    *why = std::string("SLURM_CONF names no file: ") + conf;
    return false;
  }
  return true;
}

struct CommandResult {
  int status = -1;  // exit status; 128 + signal number when killed; -1 when it did not run
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs argv[0], looked up in PATH, with the other entries as its arguments and
// no shell between; stdin is /dev/null. After `limit` it is killed, so a
// client that retries an absent controller cannot hang a test.
inline CommandResult RunCommand(const std::vector<std::string> &argv,
                                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  CommandResult result;
  int outPipe[2], errPipe[2];
  if (argv.empty() || ::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawned != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = "cannot run " + argv[0];
    return result;
  }

  // Both pipes are drained together so that neither fills and blocks the child.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string *sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd &f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

// Asks `holds` every `step` until it answers true or `limit` has passed, and
// returns its last answer.
template <class Predicate>
bool WaitUntil(Predicate holds, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return holds();
    std::this_thread::sleep_for(step);
  }
  return true;
}

inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The whole file, or "" when it cannot be read (yet).
inline std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder named after the process and the running test, removed after.
// The cluster's jobs run on this machine as this user, so they can write here.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() /
           ("fenk_cluster_" + std::to_string(::getpid()) + "_" + (test ? test->name() : "none"));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  std::string file(const std::string &name) const { return (path / name).string(); }
};

}  // namespace cluster_test

#endif
