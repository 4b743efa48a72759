// Sound files made for the tests: written with libsndfile in any of its
// kinds, or, for headers that libsndfile would not write (a rate of 0, a
// length that is not there), a WAV header put together by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// frames of channels values each, interleaved, at full scale +-1.
bool WriteSound(const std::string& path, int format, int channels, int rate, const std::vector<double>& interleaved);

// A sum of sines (frequencies in Hz, each of the given peak), frames long.
std::vector<double> Tones(const std::vector<double>& frequencies, double peak, int rate, int frames);
// The 16-bit samples of a mono sound, as a 16-bit file holds them.
std::vector<double> Quantised16(const std::vector<double>& mono);
// The same mono sound on every one of channels.
std::vector<double> OnEveryChannel(const std::vector<double>& mono, int channels);
// Noise that is the same on every run, at full scale.
std::vector<double> SteadyNoise(int frames, std::uint32_t seed);

// A 44-byte PCM WAV header that says rate, channels, bits a sample and
// dataBytes of data (which need not follow).
std::string WavHeader(std::uint32_t rate, int channels, int bits, std::uint32_t dataBytes);
// Writes bytes to path.
bool WriteBytes(const std::string& path, const std::string& bytes);
