// A thread of its own for the calls into the sound system that can block for
// as long as the sound server keeps silent (opening a connection to a server
// that is stopped, say). The user-interface thread waits for each call only
// so long; a call that overruns finishes alone on the worker, and the worker
// turns further calls away until it is free again.
//
// Workers made with the same lock run their tasks one at a time between
// them: PortAudio keeps one state for the process and may not be called
// from two threads at once (the input's worker and the output's share
// PortAudioLock, portaudio_lock.h). A task the server keeps waiting then holds up the other
// worker too, never the user-interface thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class DeviceWorker {
 public:
  enum class Outcome {
    Done,      // the task ran to its end within the limit
    Busy,      // an earlier task is still running: this one was not started
    TimedOut,  // the task goes on alone; ifLate runs on the worker after it
  };

  explicit DeviceWorker(std::recursive_mutex* shared = nullptr);
  // Does not wait for a task that is still running: it is left to finish
  // (or not) on its own thread.
  ~DeviceWorker();
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // Tasks may outlive the call that started them: they must own what they
  // touch (share it), never refer to the caller's locals.
  Outcome Run(std::function<void()> task, std::chrono::milliseconds limit,
              std::function<void()> ifLate = {});

  // True while a task runs.
  bool Busy() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

