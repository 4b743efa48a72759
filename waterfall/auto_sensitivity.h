// --sensitivity auto: a first pass over the recording finds the sensitivity
// at which its loudest bins reach the top of the palette. Loudest means the
// 99.9th percentile of the magnitudes of every block's bins 1 to 511, so
// that a few clicks do not dim the rest. The answer is in the scroll bar's
// tenths, 0.1 to 20, the least at which that magnitude takes level 255 (20
// when none does, 0.1 for silence), so that --sensitivity with the same
// number gives the same image.
#pragma once

#include <cstdint>

#include "sound_file.h"

// Reads the file from where it stands, to its end or for at most frames
// (below 0: no limit); the sensitivity in tenths (1 to 200).
int FindSensitivityTenths(SoundFile& sound, unsigned threads, std::int64_t frames = -1);
