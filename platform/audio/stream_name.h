// How the recording stream is named in the desktop's sound settings: the
// program's name, its icon and what it records, instead of the sound
// libraries' "ALSA plug-in [ormelin]" and "ALSA Capture".
#pragma once

struct RecordingStreamName {
  const char* application;  // application.name
  const char* icon;         // application.icon_name: the desktop entry's icon
  const char* media;        // media.name: what the stream records
};

// The sound libraries read these from the environment when they connect:
// PipeWire's ALSA plugin all three from PIPEWIRE_PROPS, PulseAudio's client
// library the name and icon from PULSE_PROP_OVERRIDE (its ALSA plugin names
// the stream itself). A value that the user has set is kept. Call before
// any thread starts: the environment is not safe to change beside readers.
void NameRecordingStream(const RecordingStreamName& name);
