// While a file is being made, the ending signals (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) first remove the name it has on the way, then end the program as
// they would have ended it. One file at a time.
//
// The handler is set before the file exists and the file is known by its
// open descriptor: a name is removed only while it still names that very
// file, so a signal at any moment leaves nothing of it behind, and never
// removes anything else.
#pragma once

#include <csignal>

namespace unfinished_file {
// Holds the ending signals back on this thread while it lives. Threads
// started meanwhile keep them held: a process's signal then reaches the
// thread that makes the file, whose handler runs there before it takes
// another step (on a helper thread, the file's thread could go on and put
// the file in place while the handler removes it).
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Sets the handler; a signal the caller ignores (nohup) stays ignored.
void Watch();
// The file being made, once it is open; -1 before.
void SetFile(int fd);
// The name the file has, or is about to get; nullptr for none. A name too
// long to be kept is refused (false).
bool SetName(const char* path);
// Puts the caller's handlers back. The file's descriptor must stay open
// until then.
void StopWatching();

// Makes a file with a fresh name from pattern (ending in XXXXXX, replaced
// in place, as mkostemp does) with the ending signals held back on this
// thread until it is watched, so that no signal falls between its making
// and its name's being known. Returns the descriptor, or -1 with errno.
int MakeNamed(char* pattern);
}  // namespace unfinished_file
