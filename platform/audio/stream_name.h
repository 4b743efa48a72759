// How the recording stream is named in the desktop's sound settings: the
// program's name, its icon and what it records, instead of the sound
// libraries' "ALSA plug-in [ormelin]" and "ALSA Capture".
#pragma once

#include <string>

struct RecordingStreamName {
  const char* application;  // application.name
  const char* icon;         // application.icon_name: the desktop entry's icon
  const char* media;        // media.name: what the stream records
};

// The sound libraries read these from the environment when they connect:
// PipeWire's ALSA plugin all three from PIPEWIRE_PROPS, PulseAudio's client
// library the name and icon from PULSE_PROP_OVERRIDE (its ALSA plugin names
// the stream itself). Properties the user has set there are kept, and win
// over the program's names. Call before any thread starts: the environment
// is not safe to change beside readers.
void NameRecordingStream(const RecordingStreamName& name);

// The values set by NameRecordingStream, from the user's own value of each
// variable (nullptr when unset): the program's names first, the user's
// properties after them, since for both libraries the last of a key counts.
std::string PipeWireProperties(const RecordingStreamName& name, const char* users);
std::string PulseProperties(const RecordingStreamName& name, const char* users);
