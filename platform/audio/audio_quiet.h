// Keeps the diagnostics that the sound libraries print off the terminal,
// and nothing else.
#pragma once

#include <string_view>

// ALSA's and JACK's messages through their own hooks; the lines printed with
// no hook to quiet them through a filter on the standard error stream
// (FilterStandardError). Once per process; more calls do nothing.
void SilenceAudioLibraryNoise();

// A whole line (without its newline) that a sound library prints straight
// to the standard error stream: PortAudio's failed-expression reports (its
// ALSA host prints three when a sound server goes away under a stream), and
// Berkeley DB's messages under JACK (when the database JACK keeps in
// /dev/shm was made by another build of it).
bool IsKnownLibraryNoise(std::string_view line);

// Only the start of a line so far: could it still become a known line?
bool MayBecomeKnownLibraryNoise(std::string_view start);

// Puts a filter in front of the standard error stream: everything written
// to it goes on at once to where the stream went before, every thread's,
// except the known lines above. It stays for the rest of the process; at
// exit what is on its way is passed on. Not in the sanitizer builds, where a
// report must go out whatever happens to the process.
void FilterStandardError();

// Ends the filter at once, what is on its way passed on and the stream
// back where it was: for a program about to end by a signal, which runs no
// exit handlers.
void EndStandardErrorFilter();
