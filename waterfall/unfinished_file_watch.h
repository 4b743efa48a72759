// While files are being made, the ending signals (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) first remove the names they have on the way, then end the program
// as they would have ended it. A few files at a time (an image and its
// CSVs), each in a place of its own.
//
// The handler is set before a file exists and each file is known by its
// open descriptor: a name is removed only while it still names that very
// file, so a signal at any moment leaves nothing of it behind, and never
// removes anything else. Called from one thread (the one that makes the
// files); the handler may run on any.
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

constexpr int kMostFiles = 8;

// Takes a place for a file and sets the handler (a signal the caller
// ignores, as under nohup, stays ignored); -1 when every place is taken.
int Watch();
// The file being made in place, once it is open; -1 before.
void SetFile(int place, int fd);
// The name the file has, or is about to get; nullptr for none. A name too
// long to be kept is refused (false).
bool SetName(int place, const char* path);
// Gives the place back; the caller's handlers come back with the last. The
// file's descriptor must stay open until then.
void StopWatching(int place);

// Makes a file with a fresh name from pattern (ending in XXXXXX, replaced
// in place, as mkostemp does) with the ending signals held back on this
// thread until it is watched, so that no signal falls between its making
// and its name's being known. Returns the descriptor, or -1 with errno.
int MakeNamed(int place, char* pattern);
}  // namespace unfinished_file
