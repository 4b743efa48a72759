// Helper programs (the sound player, pactl, sox) started with posix_spawn.
// QProcess starts its children in a way ThreadSanitizer cannot follow (the
// child shares the parent's memory until it executes), after which the
// sanitizer reports races that are not there; the real-device tests, which
// also run under it, start theirs here.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program (looked up on PATH) with its arguments, its output
  // discarded when quiet; false if it could not be started.
  bool Start(const std::vector<std::string>& command, bool quiet = false);
  // Ends it (if still running) and reaps it.
  void Stop();
  // Waits for it to end; its exit code, or -1.
  int Wait();

  // Runs the program to its end, its output discarded; its exit code, or -1.
  static int Run(const std::vector<std::string>& command);

 private:
  pid_t pid_ = -1;
};
