// The recording's sound on PortAudio's default output. Every PortAudio call
// runs on a DeviceWorker thread of its own, and the user-interface thread
// waits for it only so long (the driver's call limit): a sound server that
// does not answer leaves the recording playing silently instead of a frozen
// window. PortAudio is started for each stream and ended with it, so that a
// server that comes back is found afresh.
#pragma once

#include <memory>

#include "device_worker.h"
#include "sound_output.h"

class PortAudioOutput final : public SoundOutput {
 public:
  PortAudioOutput();
  ~PortAudioOutput() override;

  std::shared_ptr<PlaybackQueue> Open(std::uint32_t rate) override;
  void Close() override;

  struct Stream;  // what the callback and the worker share

 private:
  std::shared_ptr<Stream> stream_;
  DeviceWorker worker_;
};
