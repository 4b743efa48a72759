// Keeps the diagnostics that ALSA and JACK print while PortAudio probes the
// system off the terminal.
#pragma once

void SilenceAudioLibraryNoise();

// Sends the standard error stream to /dev/null while it lives. For the sound
// libraries' start-up, where one prints with no hook to quiet it: Berkeley
// DB, under JACK's metadata, when the database JACK keeps in /dev/shm was
// made by another build of it (after an upgrade from Debian 12, before the
// next boot). Short: the start-up takes milliseconds, and the window's own
// thread waits for it meanwhile.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};
