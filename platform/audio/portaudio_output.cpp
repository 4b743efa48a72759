#include "portaudio_output.h"

#include <portaudio.h>

#include <mutex>

#include "audio_quiet.h"
#include "portaudio_driver.h"

struct PortAudioOutput::Stream {
  std::shared_ptr<PlaybackQueue> queue;
  PaStream* pa = nullptr;
  bool initialised = false;
  double latency = 0;  // what the stream reports, for a buffer without a time
};

namespace {
constexpr unsigned kMostStep = 4;

int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
             PaStreamCallbackFlags, void* userData) {
  auto* stream = static_cast<PortAudioOutput::Stream*>(userData);
  const auto now = PlaybackQueue::Clock::now();
  double streamNow = time ? time->currentTime : 0, dac = time ? time->outputBufferDacTime : 0;
  // A host that gives no time at the output: the stream's latency from now.
  if (!(dac > streamNow) || dac - streamNow > 10) dac = streamNow + stream->latency;
  stream->queue->Play(static_cast<std::int16_t*>(output), frames, streamNow, dac, now);
  return paContinue;
}

void CloseStream(PortAudioOutput::Stream& stream) {
  if (stream.pa) {
    Pa_AbortStream(stream.pa);
    Pa_CloseStream(stream.pa);
    stream.pa = nullptr;
  }
  if (stream.initialised) Pa_Terminate();
  stream.initialised = false;
}
}  // namespace

// An open on the worker: its stream once it plays, or its failure. One the
// user-interface thread gave up (closed, or past the limit it waited) is
// closed by the worker as it ends.
struct PortAudioOutput::Attempt {
  std::mutex mutex;
  std::shared_ptr<Stream> stream = std::make_shared<Stream>();
  enum class State { Running, Opened, Failed } state = State::Running;
  bool abandoned = false;

  void Finish(bool opened) {
    std::lock_guard lock(mutex);
    state = opened ? State::Opened : State::Failed;
    if (abandoned) CloseStream(*stream);
  }
  // Gives it up; true when its stream is open and the caller must close it.
  bool Abandon() {
    std::lock_guard lock(mutex);
    abandoned = true;
    return state == State::Opened;
  }
};

namespace {
// Opens the stream on the worker thread.
bool OpenStream(PortAudioOutput::Stream& stream, std::uint32_t rate) {
  if (Pa_Initialize() != paNoError) return false;
  stream.initialised = true;
  const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
  if (info == nullptr) return CloseStream(stream), false;
  const PaStreamParameters params{device, 1, paInt16, info->defaultLowOutputLatency, nullptr};
  // At the recording's rate, which the sound server resamples as it must; a
  // rate above what it takes at all (384000 for PipeWire and PulseAudio) is
  // played at a whole fraction of it, each frame the mean of the samples it
  // stands for.
  for (unsigned step = 1; step <= kMostStep; ++step) {
    stream.queue = std::make_shared<PlaybackQueue>(rate, step);
    // A buffer a block, as the input's callbacks: the audio thread wakes once
    // a block at every rate.
    const PaError error = Pa_OpenStream(&stream.pa, nullptr, &params, static_cast<double>(rate / step),
                                        PlaybackQueue::kBlock / step, paClipOff, Callback, &stream);
    if (error == paNoError) break;
    stream.pa = nullptr;
    if (error != paInvalidSampleRate || step == kMostStep) return CloseStream(stream), false;
  }
  if (const PaStreamInfo* opened = Pa_GetStreamInfo(stream.pa)) stream.latency = opened->outputLatency;
  if (Pa_StartStream(stream.pa) != paNoError) return CloseStream(stream), false;
  return true;
}
}  // namespace

PortAudioOutput::PortAudioOutput(std::function<void()> afterOpen) : afterOpen_(std::move(afterOpen)) {
  SilenceAudioLibraryNoise();
}

PortAudioOutput::~PortAudioOutput() {
  Close();
  // Streams the worker could not be given to close stay where a callback
  // can still reach them, for the rest of the process.
  if (!leftBehind_.empty()) {
    static auto* const kept = new std::vector<std::shared_ptr<Stream>>;
    kept->insert(kept->end(), leftBehind_.begin(), leftBehind_.end());
  }
}

std::shared_ptr<PlaybackQueue> PortAudioOutput::Open(std::uint32_t rate, bool wait) {
  Close();
  auto attempt = std::make_shared<Attempt>();
  const auto outcome = worker_.Run(
      [attempt, rate, after = afterOpen_] {
        attempt->Finish(OpenStream(*attempt->stream, rate));
        if (after) after();
      },
      wait ? PortAudioDriver::kCallLimit : std::chrono::milliseconds(0));
  if (outcome == DeviceWorker::Outcome::Busy) return nullptr;
  attempt_ = attempt;
  return wait ? (outcome == DeviceWorker::Outcome::Done ? Opened() : (Close(), nullptr)) : nullptr;
}

std::shared_ptr<PlaybackQueue> PortAudioOutput::Opened() {
  const std::shared_ptr<Attempt> attempt = attempt_;
  if (!attempt) return nullptr;
  std::lock_guard lock(attempt->mutex);
  if (attempt->state == Attempt::State::Running) return nullptr;
  attempt_.reset();
  if (attempt->state == Attempt::State::Failed) return nullptr;
  stream_ = attempt->stream;
  return stream_->queue;
}

void PortAudioOutput::Close() {
  if (attempt_) {
    std::shared_ptr<Attempt> attempt = std::move(attempt_);
    if (attempt->Abandon()) stream_ = attempt->stream;
  }
  if (stream_) leftBehind_.push_back(std::move(stream_));
  CloseLeftBehind();
}

void PortAudioOutput::CloseLeftBehind() {
  if (leftBehind_.empty()) return;
  // A close that overruns finishes alone on the worker, which holds the
  // streams (and their queues) until then. One the worker turns away, busy
  // with an open that has just ended, is kept for the next call.
  auto streams = std::make_shared<std::vector<std::shared_ptr<Stream>>>(leftBehind_);
  if (worker_.Run(
          [streams] {
            for (const std::shared_ptr<Stream>& stream : *streams) CloseStream(*stream);
            streams->clear();
          },
          PortAudioDriver::kCallLimit) != DeviceWorker::Outcome::Busy)
    leftBehind_.clear();
}
