#include "portaudio_output.h"

#include <portaudio.h>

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

PortAudioOutput::PortAudioOutput() { SilenceAudioLibraryNoise(); }

PortAudioOutput::~PortAudioOutput() { Close(); }

std::shared_ptr<PlaybackQueue> PortAudioOutput::Open(std::uint32_t rate) {
  Close();
  auto stream = std::make_shared<Stream>();
  auto opened = std::make_shared<bool>(false);
  const auto outcome = worker_.Run(
      [stream, rate, opened] {
        if (Pa_Initialize() != paNoError) return;
        stream->initialised = true;
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (info == nullptr) return CloseStream(*stream);
        const PaStreamParameters params{device, 1, paInt16, info->defaultLowOutputLatency, nullptr};
        // At the recording's rate, which the sound server resamples as it
        // must; a rate above what it takes at all (384000 for PipeWire and
        // PulseAudio) is played at a whole fraction of it, each frame the
        // mean of the samples it stands for.
        for (unsigned step = 1; step <= kMostStep; ++step) {
          stream->queue = std::make_shared<PlaybackQueue>(rate, step);
          // A buffer a block, as the input's callbacks: the audio thread
          // wakes once a block at every rate.
          const PaError error = Pa_OpenStream(&stream->pa, nullptr, &params, static_cast<double>(rate / step),
                                              PlaybackQueue::kBlock / step, paClipOff, Callback, stream.get());
          if (error == paNoError) break;
          stream->pa = nullptr;
          if (error != paInvalidSampleRate || step == kMostStep) return CloseStream(*stream);
        }
        if (const PaStreamInfo* info = Pa_GetStreamInfo(stream->pa)) stream->latency = info->outputLatency;
        if (Pa_StartStream(stream->pa) != paNoError) return CloseStream(*stream);
        *opened = true;
      },
      PortAudioDriver::kCallLimit,
      [stream] { CloseStream(*stream); });  // too late: closed once it is there
  if (outcome != DeviceWorker::Outcome::Done || !*opened) return nullptr;
  stream_ = stream;
  return stream->queue;
}

void PortAudioOutput::Close() {
  if (!stream_) return;
  std::shared_ptr<Stream> stream = std::move(stream_);
  // A close that overruns finishes alone on the worker, which holds the
  // stream (and its queue) until then.
  worker_.Run([stream] { CloseStream(*stream); }, PortAudioDriver::kCallLimit);
}
