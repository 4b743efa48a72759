#include "stream_name.h"

#include <cstdlib>
#include <string>

namespace {
// A string as PipeWire's and PulseAudio's property parsers read it.
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + '"';
}
}  // namespace

void NameRecordingStream(const RecordingStreamName& name) {
  const std::string pipewire = "{ application.name = " + Quoted(name.application) +
                               " application.icon_name = " + Quoted(name.icon) +
                               " media.name = " + Quoted(name.media) + " }";
  setenv("PIPEWIRE_PROPS", pipewire.c_str(), 0);
  const std::string pulse =
      "application.name=" + Quoted(name.application) + " application.icon_name=" + Quoted(name.icon);
  setenv("PULSE_PROP_OVERRIDE", pulse.c_str(), 0);
}
