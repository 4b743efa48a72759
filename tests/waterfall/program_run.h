// The program as built, run as a child with a clean environment (no
// display, no sound server, no runtime folder), its exit and its streams
// kept, for the tests of its headless export.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;     // the signal that ended it, if one did
  std::string out, err;
};

struct ProgramOptions {
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  long fileSizeLimit = -1;   // bytes, with SIGXFSZ ignored, as a full disk acts
  bool errOnTerminal = false;  // standard error on a pseudo-terminal
};

ProgramRun RunProgram(const std::vector<std::string>& arguments, const ProgramOptions& options = {});

// Starts it without waiting; standard output and error go to /dev/null.
pid_t StartProgram(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {"PATH=/usr/bin:/bin"});
// Waits until a child started so has stopped (true) or ended (false).
bool WaitStopped(pid_t pid);
// Waits for a child started so; the ProgramRun without its streams.
ProgramRun WaitProgram(pid_t pid);

// The program run under the preloaded hold library (tests/support/
// hold_after_call.cpp), stopped just after the call holdAfter names (with
// unnamed files or, as some file systems, without), then sent SIGTERM
// there: whether it came to the step, and how it ended.
struct EndedAtStep {
  bool held = false;
  ProgramRun run;
};
EndedAtStep EndAtStep(const std::vector<std::string>& arguments, const std::string& holdAfter, bool unnamedFiles);

// The names in a folder (not . and ..), sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
// A file's bytes; empty for what is not a regular file.
std::string Contents(const std::string& path);
