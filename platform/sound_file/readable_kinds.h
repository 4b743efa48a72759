// The file name extensions of the kinds of sound file that the reader takes,
// as libsndfile lists them (without the header-less raw kind, which it
// cannot tell from its bytes), with the usual other names of the same kinds
// (.aif, .ogg, .opus, .mp3, ...): for an open dialog's filter.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> ReadableSoundExtensions();
