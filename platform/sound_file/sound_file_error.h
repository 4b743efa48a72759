// Why a sound file cannot be used, and the one line that says so.
#pragma once

#include <string>

enum class SoundFileProblem {
  NotFound,      // nothing at the path
  Folder,        // a folder
  NotRegular,    // a device, a pipe or a socket
  Unreadable,    // there, but not to be opened (detail: the system's reason)
  NotSoundFile,  // libsndfile reads no sound from it (detail: its reason)
  NoSamples,     // a sound file of no length
  UnusableRate,  // detail: the rate, or empty when libsndfile refused the header's rate or channels
};

struct SoundFileError {
  SoundFileProblem problem;
  std::string file;    // as the user named it
  std::string detail;  // see SoundFileProblem

  // "FILE: what is wrong", on one line.
  std::string Message() const;
};
