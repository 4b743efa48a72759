#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

bool ChildProcess::Start(const std::vector<std::string>& command, bool quiet) {
  Stop();
  // Through setpriv, which asks the kernel to end the helper when this
  // process ends: a test that dies at once (a sanitizer's halt, a crash)
  // never runs the destructor, and a helper left running would keep the
  // run's sound server busy and the test's output open. setpriv executes
  // the helper in its own place: the process id stays the helper's.
  std::vector<char*> argv{const_cast<char*>("setpriv"), const_cast<char*>("--pdeathsig"),
                          const_cast<char*>("TERM"), const_cast<char*>("--")};
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const bool started = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) pid_ = -1;
  return started;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int ChildProcess::Wait() {
  int status = 0;
  const bool reaped = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::Run(const std::vector<std::string>& command) {
  ChildProcess child;
  return child.Start(command, true) ? child.Wait() : -1;
}

int RunTestInChild(const std::string& test, const std::function<void(posix_spawn_file_actions_t&)>& arrange) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  arrange(actions);
  // The link is resolved before the new image loads, so it names this same test binary.
  std::string self = "/proc/self/exe", filter = "--gtest_filter=" + test;
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const bool reaped = spawned && waitpid(pid, &status, 0) == pid;
  return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
