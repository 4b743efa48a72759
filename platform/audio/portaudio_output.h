// The recording's sound on PortAudio's default output. Every PortAudio call
// runs on a DeviceWorker thread of its own, and the user-interface thread
// waits for it only so long (the driver's call limit), or not at all for the
// tries after a loss: a sound server that does not answer leaves the
// recording playing silently instead of a frozen or halting window.
// PortAudio is started for each stream and ended with it, so that a server
// that comes back is found afresh.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "device_worker.h"
#include "portaudio_lock.h"
#include "sound_output.h"

class PortAudioOutput final : public SoundOutput {
 public:
  // For tests: afterOpen runs on the worker after each open, before its
  // task ends (the worker is still busy while it runs).
  explicit PortAudioOutput(std::function<void()> afterOpen = {});
  ~PortAudioOutput() override;

  std::shared_ptr<PlaybackQueue> Open(std::uint32_t rate, bool wait) override;
  std::shared_ptr<PlaybackQueue> Opened() override;
  void Close() override;

  struct Stream;   // what the callback and the worker share
  struct Attempt;  // an open on the worker, as the user-interface thread sees it

 private:
  // Streams whose close could not be started (the worker was busy): kept,
  // as their callbacks may still run, and closed on a later call.
  void CloseLeftBehind();

  std::function<void()> afterOpen_;
  std::shared_ptr<Stream> stream_;
  std::shared_ptr<Attempt> attempt_;
  std::vector<std::shared_ptr<Stream>> leftBehind_;
  DeviceWorker worker_{&PortAudioLock()};  // one PortAudio call at a time in the process
};
