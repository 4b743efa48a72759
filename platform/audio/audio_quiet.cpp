#include "audio_quiet.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <initializer_list>

namespace {
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}
}  // namespace

void SilenceAudioLibraryNoise() {
  snd_lib_error_set_handler(&QuietAlsa);
  // JACK is only present when PortAudio was built with it: look it up.
  using Setter = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
    if (auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, name))) set(&QuietJack);
  }
}
