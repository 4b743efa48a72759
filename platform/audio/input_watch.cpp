// Keeping the input: the watch on a running stream, and opening the default
// input again when it has gone. All on the user-interface thread; the calls
// into PortAudio go through the worker like every other. These are methods
// of the driver (portaudio_driver.cpp), in a file of their own by job: each
// file calls into the other, as one class does.
#include <portaudio.h>

#include "messages.h"
#include "portaudio_calls.h"
#include "portaudio_driver.h"

namespace pa = portaudio_calls;

namespace {
long long Ns(std::chrono::milliseconds ms) { return std::chrono::nanoseconds(ms).count(); }
}  // namespace

// One round of the watch, delay from now. A delivered block moves the round
// on, so while blocks come faster than the limits the timer never fires.
void PortAudioDriver::WatchAt(std::chrono::milliseconds delay) {
  if (!stream_->watch) stream_->watch = clock_.NewTimer([this] { Watch(); });
  delay = std::max(delay, std::chrono::milliseconds(1));
  stream_->watchDueNs = clock_.NowNs() + Ns(delay);
  stream_->watch->Start(delay);
}

// After a delivered block: the round falls due a quiet limit after it, as
// near as matters. Restarting the toolkit's timer costs more than the rest
// of the hand-over, so a round that falls due between half the limit and
// the limit from now is kept: it finds the input live and is put off to a
// quiet limit after the last input, which is when it would have fallen due.
// (The decisions are in watch_round.cpp.)
void PortAudioDriver::WatchAfterBlock() {
  const bool active = stream_->watch && stream_->watch->Active();
  const auto delay =
      MoveRoundAfterBlock(active, stream_->watchDueNs - clock_.NowNs(), QuietLimitNs(stream_->format.nSamplesPerSec));
  if (delay) WatchAt(*delay);
}

void PortAudioDriver::Watch() {
  if (!stream_ || !stream_->running || !stream_->core) return;
  Stream& s = *stream_;
  if (s.input == Input::Closed) return Reopen();

  const long long quiet = QuietLimitNs(s.format.nSamplesPerSec);
  const WatchLimits limits{quiet, std::max(Ns(kFirstInputLimit), 2 * quiet), std::max(Ns(kSilentReopenAfter), 3 * quiet)};
  const WatchRound round = DecideWatchRound(s.input, s.sinceNs, clock_.NowNs(), s.core->filler.LastInputNs(),
                                            s.core->ended.load(std::memory_order_relaxed), limits);
  s.input = round.input;
  s.sinceNs = round.sinceNs;
  if (round.tellLost) PostLost();
  if (!round.close) return WatchAt(round.next);
  CloseLostStream();
  WatchAt(kRetryInterval / 4);  // a server that restarts is often back at once
}

void PortAudioDriver::PostLost() {
  if (stream_->loss.Lost()) PostMessage(stream_->window.data(), MM_WIM_INPUTLOST, stream_->handle, 0);
}

// Ends the stream whose input has gone. What it filled comes back as usual;
// a part block is dropped with it, and the headers it held wait for the next
// stream, which fills them from its start.
void PortAudioDriver::CloseLostStream() {
  Stream& s = *stream_;
  s.input = Input::Closed;
  DeliverFilled();
  const auto outcome = worker_.Run(
      [core = s.core] {
        Pa_AbortStream(core->pa);
        Pa_CloseStream(core->pa);
      },
      kCallLimit);
  if (outcome == DeviceWorker::Outcome::Done) {
    s.core->pa = nullptr;
    s.core->ended.store(false, std::memory_order_relaxed);
    // The callback no longer runs: the same buffer serves the next stream,
    // and what it kept from this one goes.
    s.core->filler.Restart();
    return;
  }
  MoveToNewCore();
}

// The old stream could not be stopped: it keeps its own buffer until
// PortAudio is next terminated, and the headers handed over wait for a new
// one's input.
void PortAudioDriver::MoveToNewCore() {
  Stream& s = *stream_;
  auto core = NewCore(s.format);
  Abandon();
  s.core = std::move(core);
}

// One try to open the default input again with the format in force.
void PortAudioDriver::Reopen() {
  Stream& s = *stream_;
  auto answer = std::make_shared<pa::Answer>();
  const auto outcome = worker_.Run(
      [answer, core = s.core, format = s.format] {
        answer->result = pa::Open(&answer->pa, 0, format, &Callback, &Finished, core.get(), true);
      },
      kCallLimit,
      [answer] {
        if (answer->pa) {
          Pa_AbortStream(answer->pa);
          Pa_CloseStream(answer->pa);
        }
      });
  if (outcome == DeviceWorker::Outcome::TimedOut) {
    // It may still open late and run on these buffers until it is closed.
    MoveToNewCore();
    return WatchAt(kRetryInterval);
  }
  if (outcome != DeviceWorker::Outcome::Done || answer->result != MMSYSERR_NOERROR) return WatchAt(kRetryInterval);
  s.core->pa = answer->pa;
  s.input = Input::Quiet;  // until its first input comes
  s.sinceNs = clock_.NowNs();
  pa::Counts().reopened.fetch_add(1, std::memory_order_relaxed);
  WatchAt(kFirstInputLimit);
}
