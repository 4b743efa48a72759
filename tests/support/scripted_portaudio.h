// A stand-in for the PortAudio library, linked into a test program in its
// place: the calls the wave-input driver and the sound output make answer
// as the test scripts them, and each stream's callback runs, on an audio thread of its own, when
// the test says and with what it says. Every call is counted.
//
// PortAudio's own rules that the driver relies on are kept: the device list
// is read when PortAudio is initialised, a stream calls back only while it
// runs, its finished callback runs when it stops running (ended by the
// library, aborted or closed), and terminating closes every stream still
// open.
#pragma once

#include <portaudio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace scripted_portaudio {

// What the calls answer from now on.
struct Script {
  PaError initialise = paNoError;
  int inputs = 1;             // input devices listed at the next initialisation
  bool defaultInput = true;   // one of them is the default input
  bool formatSupported = true;
  PaError open = paNoError;   // what Pa_OpenStream answers
  PaError start = paNoError;  // what Pa_StartStream answers
  std::chrono::milliseconds openTakes{0};  // how long Pa_OpenStream blocks first
  std::chrono::milliseconds initialiseTakes{0};  // and Pa_Initialize
  // A callback that a stream makes as soon as it is started, with these
  // samples (none: no such callback).
  std::vector<std::int16_t> deliveredAtStart;
};
void SetScript(const Script& script);

struct CallCounts {
  int initialise = 0, terminate = 0, open = 0, start = 0, abort = 0, close = 0;
  int initialised = 0;  // Pa_Initialize calls not yet matched by Pa_Terminate
};
CallCounts Counts();

// One stream opened through Pa_OpenStream.
class Stream {
 public:
  // What it was opened with.
  double rate = 0;
  unsigned long framesPerBuffer = 0;
  PaStreamParameters input{};
  bool output = false;  // an output stream (on the default output, device 0)

  bool Running() const;
  bool Closed() const;
  // How often it was started, and stopped (aborted, or ended).
  int Starts() const;

  // Runs its callback once with these samples, on the stream's audio
  // thread, and returns when the callback has; false, with nothing called,
  // while the stream is not running.
  bool Deliver(const std::vector<std::int16_t>& samples);
  // An output stream's callback once for a buffer of its size, as above;
  // what it played goes to played.
  bool Play(std::vector<std::int16_t>& played);
  // The library ends the stream (its server has gone): it stops running and
  // its finished callback runs on the audio thread.
  void End();

  // The library's side of it.
  struct State;

 private:
  friend struct Access;
  std::shared_ptr<State> state_;
};

// Every stream opened since the last Reset, oldest first.
std::vector<std::shared_ptr<Stream>> Streams();
std::shared_ptr<Stream> Newest();

// Forgets streams, counts and script. Only while no PortAudio call runs.
void Reset();

}  // namespace scripted_portaudio
