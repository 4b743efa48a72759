// What plays a recording's sound: a stream on the default output, at the
// recording's rate, playing from a queue the file device fills. The device
// opens it when the recording starts, and again after it was lost.
#pragma once

#include <cstdint>
#include <memory>

#include "playback_queue.h"

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Opens and starts the default output at rate, mono 16-bit, playing from
  // a new queue; null when there is none (no sound server, no output, a
  // server that did not answer in time). Nothing is said either way. When
  // wait is false it returns at once, with null, and the stream, once it
  // plays, comes from Opened.
  virtual std::shared_ptr<PlaybackQueue> Open(std::uint32_t rate, bool wait) = 0;
  // The queue of a stream that an open that did not wait has started
  // since; null while there is none (yet).
  virtual std::shared_ptr<PlaybackQueue> Opened() = 0;
  // Closes the stream Open gave, if any, and gives up an open under way;
  // its queue may be dropped after.
  virtual void Close() = 0;
};
