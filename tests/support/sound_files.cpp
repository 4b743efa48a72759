/*
 * Builds mono signals as doubles in which 1.0 is full scale, and writes sound files. Values from
 * Tones or SteadyNoise can pass through OnEveryChannel to WriteSound, which expects them
 * interleaved. WavHeader only returns bytes, which WriteBytes can store without libsndfile.
 */
#include "sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

bool WriteSound(const std::string& path, int format, int channels, int rate, const std::vector<double>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  // Integer division drops an incomplete last frame: 7 values on 2 channels give 3 frames.
  // channels must not be 0.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const bool written = sf_writef_double(file, interleaved.data(), frames) == frames;
  // The close comes first in the condition so that it also runs after a short write.
  return sf_close(file) == 0 && written;
}

// The sum is not limited: two tones of peak 0.6 can approach 1.2.
std::vector<double> Tones(const std::vector<double>& frequencies, double peak, int rate, int frames) {
  std::vector<double> mono(static_cast<std::size_t>(frames));
  for (int n = 0; n < frames; ++n)
    for (double f : frequencies) mono[n] += peak * std::sin(2 * std::numbers::pi * f * n / rate);
  return mono;
}

std::vector<double> Quantised16(const std::vector<double>& mono) {
  std::vector<double> out(mono.size());
  // 1.0 scales to 32768 and is clamped to 32767, while -1.0 survives unchanged.
  for (std::size_t i = 0; i < mono.size(); ++i)
    out[i] = std::clamp(std::nearbyint(mono[i] * 32768.0), -32768.0, 32767.0) / 32768.0;
  return out;
}

std::vector<double> OnEveryChannel(const std::vector<double>& mono, int channels) {
  std::vector<double> out;
  out.reserve(mono.size() * channels);
  for (double v : mono)
    for (int c = 0; c < channels; ++c) out.push_back(v);
  return out;
}

std::vector<double> SteadyNoise(int frames, std::uint32_t seed) {
  // The standard fixes this generator's sequence for a given seed; a distribution's results could
  // differ between libraries.
  std::mt19937 generator(seed);
  std::vector<double> out(static_cast<std::size_t>(frames));
  // Whole 16-bit steps, so that every kind of file holds them exactly.
  for (double& v : out) v = static_cast<double>(static_cast<std::int32_t>(generator() % 65536) - 32768) / 32768.0;
  return out;
}

std::string WavHeader(std::uint32_t rate, int channels, int bits, std::uint32_t dataBytes) {
  std::string h;
  // Low byte first, whatever the host's order: u32(0x12345678) appends 78 56 34 12.
  auto u16 = [&](unsigned v) { h += static_cast<char>(v & 0xFF), h += static_cast<char>((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const unsigned align = static_cast<unsigned>(channels * bits / 8);
  h += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  u32(36 + dataBytes);
  h += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(static_cast<unsigned>(channels));
  u32(rate);
  u32(rate * align);
  u16(align);
  u16(static_cast<unsigned>(bits));
  h += "data";
  u32(dataBytes);
  return h;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings buffered write errors into the result; a failed open also gives false.
  return static_cast<bool>(file.flush());
}
