// Keeps the diagnostics that ALSA and JACK print while PortAudio probes the
// system off the terminal.
#pragma once

void SilenceAudioLibraryNoise();
