/*
 * Defines the Pa_ functions over one shared set of state: script, call counts, device list and
 * streams, all under lock. Pa_OpenStream makes a Stream and its State, and both the Pa_ calls and
 * the test's own handle work on that State, so an abort from the program and a Deliver from the
 * test meet there. Two mutexes take part: a State's calling is taken first and held while a
 * callback runs, then lock, which is released before a callback is entered. Deliver, Play and End
 * have an effect only between a successful Pa_StartStream and the stop.
 */
#include "scripted_portaudio.h"

#include <mutex>
#include <thread>

namespace scripted_portaudio {

struct Stream::State {
  PaStreamCallback* callback = nullptr;
  PaStreamFinishedCallback* finished = nullptr;
  void* userData = nullptr;
  bool running = false, closed = false;
  int starts = 0;
  std::mutex calling;  // held while a callback runs: stopping waits for it, as PortAudio does
};

// Stream befriends this name in this namespace, so it has to stay outside the unnamed namespace
// below; in there it would be another type, with state_ out of its reach.
struct Access {
  static std::shared_ptr<Stream::State>& Of(Stream& s) { return s.state_; }
};

namespace {
std::mutex lock;  // guards everything below
Script script;
CallCounts counts;
std::vector<std::shared_ptr<Stream>> streams;
std::vector<PaDeviceInfo> devices;  // as of the last initialisation
bool initialised = false;

Stream* Find(PaStream* pa) {
  for (auto& s : streams)
    if (s.get() == pa) return s.get();
  return nullptr;
}

// A call on a stream, counted in counter: the stream's state, or none when
// the stream is not one that is open.
std::shared_ptr<Stream::State> CountedCallOn(PaStream* pa, int& counter) {
  std::lock_guard guard(lock);
  // Counted before the look-up, so a call on an unknown or closed stream still shows in the
  // counts. The shared pointer returned keeps the State alive after the lock is given up, even if
  // Reset clears the list.
  ++counter;
  Stream* s = Find(pa);
  if (!s || Access::Of(*s)->closed) return nullptr;
  return Access::Of(*s);
}

// Runs f on a thread of its own and waits for it: the stream's audio thread.
template <typename F>
void OnAudioThread(F&& f) {
  // Joining makes the call synchronous, so the lambdas may capture the caller's locals by
  // reference. Two callbacks of one stream run on different threads, one after the other.
  std::thread(std::forward<F>(f)).join();
}

// Stops a running stream: its finished callback runs, as the stream goes
// inactive. Called without the lock.
void StopRunning(Stream::State& state) {
  // Taken before lock, as in Call. Waiting here means that no data callback is still running once
  // the stream counts as stopped.
  std::lock_guard calling(state.calling);
  PaStreamFinishedCallback* finished = nullptr;
  void* user = nullptr;
  {
    std::lock_guard guard(lock);
    if (!state.running) return;
    // Cleared under the lock before the callback runs, so of two racing stops just one reports,
    // and Running() is already false inside it. With the lock released by then, the callback may
    // call functions that take it, such as Counts().
    state.running = false;
    finished = state.finished;
    user = state.userData;
  }
  if (finished) finished(user);
}

bool Call(Stream::State& state, const std::int16_t* input, unsigned long frames, std::int16_t* output = nullptr) {
  std::unique_lock calling(state.calling);
  {
    std::lock_guard guard(lock);
    if (!state.running) return false;
  }
  int result = paContinue;
  OnAudioThread([&] {
    const PaStreamCallbackTimeInfo time{};
    result = state.callback(input, output, frames, &time, 0, state.userData);
  });
  // StopRunning locks calling on another thread while this one waits in join, so keeping it here
  // would deadlock. A callback that returns paComplete has thus had its finished callback by the
  // time Call returns true.
  calling.unlock();
  if (result != paContinue) OnAudioThread([&] { StopRunning(state); });
  return true;
}
}  // namespace

void SetScript(const Script& s) {
  std::lock_guard guard(lock);
  script = s;
}

CallCounts Counts() {
  std::lock_guard guard(lock);
  return counts;
}

bool Stream::Running() const {
  std::lock_guard guard(lock);
  return state_->running;
}
bool Stream::Closed() const {
  std::lock_guard guard(lock);
  return state_->closed;
}
int Stream::Starts() const {
  std::lock_guard guard(lock);
  return state_->starts;
}

bool Stream::Deliver(const std::vector<std::int16_t>& samples) {
  return Call(*state_, samples.data(), static_cast<unsigned long>(samples.size()));
}

bool Stream::Play(std::vector<std::int16_t>& played) {
  // Filled with zeros first: on a stream that is not running, played holds framesPerBuffer values
  // of silence and the result is false.
  played.assign(framesPerBuffer, 0);
  return Call(*state_, nullptr, framesPerBuffer, played.data());
}

void Stream::End() {
  OnAudioThread([state = state_] { StopRunning(*state); });
}

std::vector<std::shared_ptr<Stream>> Streams() {
  std::lock_guard guard(lock);
  return streams;
}

std::shared_ptr<Stream> Newest() {
  std::lock_guard guard(lock);
  return streams.empty() ? nullptr : streams.back();
}

void Reset() {
  std::lock_guard guard(lock);
  script = {};
  counts = {};
  streams.clear();
  devices.clear();
  initialised = false;
}

}  // namespace scripted_portaudio

namespace spa = scripted_portaudio;

PaError Pa_Initialize() {
  std::chrono::milliseconds takes{};
  {
    std::lock_guard guard(spa::lock);
    takes = spa::script.initialiseTakes;
  }
  // A library whose start hangs (a lock held by a process that died).
  std::this_thread::sleep_for(takes);
  // The lock is not held during the sleep, so other calls go on meanwhile. The script is read
  // again here, so an answer changed during the wait counts.
  std::lock_guard guard(spa::lock);
  ++spa::counts.initialise;
  if (spa::script.initialise != paNoError) return spa::script.initialise;
  ++spa::counts.initialised;
  spa::initialised = true;
  // An output first, so that the inputs are not simply the first devices.
  spa::devices.assign(1, PaDeviceInfo{2, "stand-in output", 0, 0, 2, 0.01, 0.01, 0.1, 0.1, 48000});
  for (int i = 0; i < spa::script.inputs; ++i)
    spa::devices.push_back(PaDeviceInfo{2, "stand-in input", 0, 2, 0, 0.01, 0.01, 0.1, 0.1, 48000});
  return paNoError;
}

PaError Pa_Terminate() {
  std::vector<std::shared_ptr<spa::Stream::State>> open;
  {
    std::lock_guard guard(spa::lock);
    ++spa::counts.terminate;
    if (spa::counts.initialised == 0) return paNotInitialized;
    // After two successful Pa_Initialize calls the first Pa_Terminate takes the count from 2 to 1
    // and leaves devices and streams as they are.
    if (--spa::counts.initialised > 0) return paNoError;
    spa::initialised = false;
    spa::devices.clear();
    for (auto& s : spa::streams)
      if (!spa::Access::Of(*s)->closed) open.push_back(spa::Access::Of(*s));
  }
  for (auto& state : open) {
    spa::StopRunning(*state);
    std::lock_guard guard(spa::lock);
    state->closed = true;
  }
  return paNoError;
}

PaDeviceIndex Pa_GetDeviceCount() {
  std::lock_guard guard(spa::lock);
  return spa::initialised ? static_cast<PaDeviceIndex>(spa::devices.size()) : paNotInitialized;
}

PaDeviceIndex Pa_GetDefaultInputDevice() {
  std::lock_guard guard(spa::lock);
  return spa::initialised && spa::script.defaultInput && spa::devices.size() > 1 ? 1 : paNoDevice;
}

PaDeviceIndex Pa_GetDefaultOutputDevice() {
  std::lock_guard guard(spa::lock);
  return spa::initialised && !spa::devices.empty() ? 0 : paNoDevice;
}

const PaStreamInfo* Pa_GetStreamInfo(PaStream* stream) {
  static const PaStreamInfo info{1, 0, 0.05, 48000};
  std::lock_guard guard(spa::lock);
  return spa::Find(stream) ? &info : nullptr;
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex device) {
  std::lock_guard guard(spa::lock);
  if (device < 0 || static_cast<std::size_t>(device) >= spa::devices.size()) return nullptr;
  // Points into the list, so it holds only until the next successful Pa_Initialize, the last
  // Pa_Terminate or Reset.
  return &spa::devices[static_cast<std::size_t>(device)];
}

PaError Pa_IsFormatSupported(const PaStreamParameters* input, const PaStreamParameters*, double) {
  std::lock_guard guard(spa::lock);
  if (!spa::initialised) return paNotInitialized;
  if (!input || input->device < 1 || static_cast<std::size_t>(input->device) >= spa::devices.size())
    return paInvalidDevice;
  return spa::script.formatSupported ? paFormatIsSupported : paInvalidSampleRate;
}

PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output, double rate,
                      unsigned long framesPerBuffer, PaStreamFlags, PaStreamCallback* callback, void* userData) {
  std::chrono::milliseconds takes{};
  {
    std::lock_guard guard(spa::lock);
    ++spa::counts.open;
    takes = spa::script.openTakes;
  }
  // A server that does not answer: the call blocks.
  std::this_thread::sleep_for(takes);
  std::lock_guard guard(spa::lock);
  if (!spa::initialised) return paNotInitialized;
  if (spa::script.open != paNoError) return spa::script.open;
  const bool isOutput = !input && output && output->device == 0 && !spa::devices.empty();
  if (!isOutput && (!input || input->device < 1 || static_cast<std::size_t>(input->device) >= spa::devices.size()))
    return paInvalidDevice;
  auto s = std::make_shared<spa::Stream>();
  s->rate = rate;
  s->framesPerBuffer = framesPerBuffer;
  if (input) s->input = *input;
  s->output = isOutput;
  auto& state = spa::Access::Of(*s);
  state = std::make_shared<spa::Stream::State>();
  state->callback = callback;
  state->userData = userData;
  // Closed streams stay listed too, so a test can still ask Starts() or Closed() of them; only
  // Reset drops them.
  spa::streams.push_back(s);
  *stream = s.get();
  return paNoError;
}

PaError Pa_SetStreamFinishedCallback(PaStream* stream, PaStreamFinishedCallback* finished) {
  std::lock_guard guard(spa::lock);
  spa::Stream* s = spa::Find(stream);
  if (!s) return paBadStreamPtr;
  spa::Access::Of(*s)->finished = finished;
  return paNoError;
}

PaError Pa_StartStream(PaStream* stream) {
  const auto state = spa::CountedCallOn(stream, spa::counts.start);
  if (!state) return paBadStreamPtr;
  std::vector<std::int16_t> atStart;
  {
    std::lock_guard guard(spa::lock);
    if (state->running) return paStreamIsNotStopped;
    if (spa::script.start != paNoError) return spa::script.start;
    // Set before the first delivery, since Call refuses a stream that is not running. A scripted
    // failure above leaves Starts() unchanged though the call was counted.
    state->running = true;
    ++state->starts;
    atStart = spa::script.deliveredAtStart;
  }
  if (!atStart.empty()) spa::Call(*state, atStart.data(), static_cast<unsigned long>(atStart.size()));
  return paNoError;
}

PaError Pa_AbortStream(PaStream* stream) {
  const auto state = spa::CountedCallOn(stream, spa::counts.abort);
  if (!state) return paBadStreamPtr;
  {
    std::lock_guard guard(spa::lock);
    if (!state->running) return paStreamIsStopped;
  }
  spa::StopRunning(*state);
  return paNoError;
}

PaError Pa_CloseStream(PaStream* stream) {
  const auto state = spa::CountedCallOn(stream, spa::counts.close);
  if (!state) return paBadStreamPtr;
  spa::StopRunning(*state);  // closing a running stream aborts it
  std::lock_guard guard(spa::lock);
  state->closed = true;
  return paNoError;
}
