// Starts PortAudio once and ends it: the test command runs it before each
// stage that starts PortAudio, so that a start that hangs (JACK's lock in
// /dev/shm held by a client that died in its start) is found, and named,
// before the tests rather than as each of them failing.
#include <portaudio.h>

#include <cstdio>

int main() {
  if (Pa_Initialize() != paNoError) return 1;
  const PaDeviceIndex devices = Pa_GetDeviceCount();
  Pa_Terminate();
  std::printf("%d devices\n", devices);
  return 0;
}
