// The strongest tone in one block of 1024 samples: its frequency found
// between the bins, its level in dBFS (0 dBFS: a full-scale sine, whatever
// its frequency), and how much of the block's power it holds.
//
// Method: the bin of the largest magnitude of the Hann-windowed block, its
// place between the bins by the parabola through the logarithms of it and
// its neighbours, then a least-squares fit of one real sinusoid and an
// offset, a cos(wt) + b sin(wt) + c, to the block's samples by Gauss-Newton
// steps on all four unknowns (w included). Fitting the real sinusoid takes
// its mirror image below 0 Hz in, so the estimate is not biased near 0 Hz,
// as an estimate from the unwindowed bins' magnitudes is (see Kay,
// "Fundamentals of Statistical Signal Processing: Estimation Theory", ch. 7,
// on the sinusoid's least-squares estimate).
//
// No estimate: where no tone stands out, that is where the fit (sinusoid and
// offset) leaves more than 1 - kToneShare of the block's power about its
// mean (silence,
// broadband noise), its level is below kQuietest, or it makes fewer than
// kFewestCycles cycles in the block (below that a sinusoid and the offset
// stand for a slow drift, such as pink noise's, as well as for a tone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace measure {
constexpr int kBlock = 1024;
constexpr double kToneShare = 0.7;   // about 3.7 dB above all the rest
constexpr double kQuietest = -100;   // dBFS: below 16-bit samples' reach
constexpr double kFewestCycles = 2;  // two bins above 0 Hz

struct Tone {
  double hertz;
  double dbfs;
  double share;  // of the block's power about its mean that the fit takes, 0 to 1
};

// samples: kBlock of them; rate above 0.
std::optional<Tone> StrongestTone(const std::int16_t* samples, std::uint32_t rate);

// The nearest note of equal temperament (A4 = 440 Hz), such as "A4" or
// "C#5", and the distance to it in cents (-50 to 50).
struct Note {
  std::string name;
  double cents;
};
Note NearestNote(double hertz);
}  // namespace measure
