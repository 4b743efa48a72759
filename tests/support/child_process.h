// Helper programs (the sound player, pactl, sox) started with posix_spawn.
// QProcess starts its children in a way ThreadSanitizer cannot follow (the
// child shares the parent's memory until it executes), after which the
// sanitizer reports races that are not there; the real-device tests, which
// also run under it, start theirs here.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <functional>

#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program (looked up on PATH) with its arguments, its output
  // discarded when quiet; false if it could not be started. It is ended
  // with SIGTERM when the thread that started it ends, even abruptly (from
  // the moment setpriv has asked for that, before the program runs).
  bool Start(const std::vector<std::string>& command, bool quiet = false);
  // Ends it (if still running) and reaps it.
  void Stop();
  // Waits for it to end; its exit code, or -1.
  int Wait();

  // The process id while it runs; -1 before or after.
  pid_t Pid() const { return pid_; }

  // Runs the program to its end, its output discarded; its exit code, or -1.
  static int Run(const std::vector<std::string>& command);

 private:
  pid_t pid_ = -1;
};

// Runs this test program again in a child with only the test named (a
// "child role", which does its part when it finds its variable set), with
// the file actions arrange adds (a standard stream closed or redirected);
// the child's exit code, or -1.
int RunTestInChild(const std::string& test, const std::function<void(posix_spawn_file_actions_t&)>& arrange);
