// ormelin --spectrum and --peaks on recordings made here: the strongest tone
// of every block within a hundredth of a bin and a tenth of a decibel, at
// four rates; the long-term spectrum of the span asked for against a DFT
// worked out here; the same bytes whatever the threads and whatever else
// the run writes; files that stay whole when the run fails or is ended; and
// a folder of CSVs for many files.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <csignal>
#include <filesystem>
#include <numbers>
#include <random>
#include <sstream>

#include "program_run.h"
#include "sound_files.h"
#include "temp_folder.h"

namespace {
namespace fs = std::filesystem;

class RecordingMeasuresTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Made()); }
  std::string In(const std::string& name) const { return folder.In(name); }

  // Runs the program, which must succeed in silence.
  void Run(const std::vector<std::string>& arguments) {
    const ProgramRun run = RunProgram(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.err, "");
  }

  TempFolder folder{"measures"};
};

// A CSV's lines after its header, split at the commas (an empty field kept).
std::vector<std::vector<std::string>> Rows(const std::string& csv, const std::string& header) {
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, header);
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields(1);
    for (char c : line)
      if (c == ',') fields.emplace_back();
      else fields.back().push_back(c);
    rows.push_back(fields);
  }
  return rows;
}

constexpr const char* kPeaksHeader = "start_s,frequency_hz,level_dbfs";
constexpr const char* kSpectrumHeader = "frequency_hz,mean_dbfs,highest_dbfs";

// What a stretch of four whole blocks holds.
struct Stretch {
  double hertz;  // 0: no tone
  double dbfs;   // of the tone, or of the noise's samples; -infinity: silence
};

std::vector<double> Made(const std::vector<Stretch>& stretches, int rate) {
  std::vector<double> sound;
  std::mt19937 random(11);
  std::normal_distribution<double> gauss;
  for (const Stretch& s : stretches) {
    const double peak = std::isinf(s.dbfs) ? 0 : std::pow(10, s.dbfs / 20);
    for (int n = 0; n < 4 * 1024; ++n) {
      const double t = static_cast<double>(sound.size()) / rate;
      sound.push_back(s.hertz > 0 ? peak * std::sin(2 * std::numbers::pi * s.hertz * t + 0.4)
                                  : std::clamp(peak * gauss(random), -1.0, 1.0));
    }
  }
  return sound;
}

TEST_F(RecordingMeasuresTest, EachBlocksStrongestToneWithinAHundredthOfABinAndATenthOfADecibel) {
  for (const int rate : {6000, 44100, 48000, 192000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    const double bin = rate / 1024.0, lowest = std::max(3 * bin, 50.0), highest = 0.45 * rate;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Stretch> stretches = {{lowest, -40}, {lowest * 1.37, 0}, {1000.3, -6},
                                      {highest * 0.61, -20}, {highest, -3}, {0, -10}, {0, -inf}};
    const std::string file = In("tones-" + std::to_string(rate) + ".wav");
    ASSERT_TRUE(WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, Made(stretches, rate)));
    ASSERT_NO_FATAL_FAILURE(Run({"--peaks", In("peaks.csv"), file}));
    const auto rows = Rows(Contents(In("peaks.csv")), kPeaksHeader);
    ASSERT_EQ(rows.size(), stretches.size() * 4);
    for (std::size_t b = 0; b < rows.size(); ++b) {
      const Stretch& s = stretches[b / 4];
      SCOPED_TRACE("block " + std::to_string(b) + ", " + std::to_string(s.hertz) + " Hz at " +
                   std::to_string(s.dbfs) + " dBFS");
      ASSERT_EQ(rows[b].size(), 3u);
      EXPECT_NEAR(std::stod(rows[b][0]), b * 1024.0 / rate, 1e-9 * (1 + b * 1024.0 / rate));
      if (s.hertz == 0) {
        EXPECT_EQ(rows[b][1] + "|" + rows[b][2], "|") << "noise or silence gave a tone";
        continue;
      }
      ASSERT_FALSE(rows[b][1].empty()) << "no tone found";
      EXPECT_NEAR(std::stod(rows[b][1]), s.hertz, 0.01 * bin);
      EXPECT_NEAR(std::stod(rows[b][2]), s.dbfs, 0.1);
    }
    // From the third stretch on: the same lines, the times still from the
    // file's start.
    ASSERT_NO_FATAL_FAILURE(Run({"--peaks", In("later.csv"), file, "--from", std::to_string(8 * 1024.0 / rate)}));
    const auto later = Rows(Contents(In("later.csv")), kPeaksHeader);
    EXPECT_TRUE(std::equal(later.begin(), later.end(), rows.begin() + 8, rows.end()));
  }
}

// Bin k's magnitude of a block by the DFT's definition, scaled as the views
// scale it (by 1/32768, of the 16-bit samples).
double Magnitude(const std::vector<std::int16_t>& samples, std::size_t first, int k) {
  std::complex<double> sum = 0;
  for (int n = 0; n < 1024; ++n)
    sum += samples[first + n] / 32768.0 * std::polar(1.0, -2 * std::numbers::pi * k * n / 1024.0);
  return std::abs(sum);
}

TEST_F(RecordingMeasuresTest, TheSpectrumOfTheSpansWholeBlocksAsADftGivesIt) {
  const int rate = 8000;
  // Noise under a tone that rises by steps, 20.6 blocks long.
  std::vector<double> sound = SteadyNoise(21100, 5);
  for (std::size_t n = 0; n < sound.size(); ++n)
    sound[n] = 0.2 * sound[n] + 0.5 * std::sin(2 * std::numbers::pi * (500 + 100 * (n / 3000)) * n / rate);
  ASSERT_TRUE(WriteSound(In("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, sound));
  std::vector<std::int16_t> samples;
  for (double v : Quantised16(sound)) samples.push_back(static_cast<std::int16_t>(std::lround(v * 32768)));
  struct Span {
    std::vector<std::string> options;
    std::size_t first, blocks;  // the span's first sample, and its whole blocks
  };
  const Span spans[] = {
      {{}, 0, 20},                                   // the part block at the end left out
      {{"--from", "0.5"}, 4000, 16},                 // from its own sample, not the grid's
      {{"--from=0.3", "--to=1.7"}, 2400, 10},        // 11200 samples: 10 whole blocks
      {{"--to", "99"}, 0, 20},                       // past the end: to the end
  };
  for (const Span& span : spans) {
    SCOPED_TRACE(span.options.empty() ? "the whole file" : span.options.front());
    std::vector<std::string> arguments = {"--spectrum", In("spectrum.csv"), In("in.wav")};
    arguments.insert(arguments.end(), span.options.begin(), span.options.end());
    ASSERT_NO_FATAL_FAILURE(Run(arguments));
    const auto rows = Rows(Contents(In("spectrum.csv")), kSpectrumHeader);
    ASSERT_EQ(rows.size(), 511u);
    for (int k = 1; k <= 511; ++k) {
      double power = 0, top = 0;
      for (std::size_t b = 0; b < span.blocks; ++b) {
        const double m = Magnitude(samples, span.first + b * 1024, k);
        power += (m / 512) * (m / 512), top = std::max(top, m);
      }
      SCOPED_TRACE("bin " + std::to_string(k));
      const auto& row = rows[k - 1];
      ASSERT_EQ(row.size(), 3u);
      EXPECT_DOUBLE_EQ(std::stod(row[0]), k * rate / 1024.0);
      EXPECT_NEAR(std::stod(row[1]), 10 * std::log10(power / span.blocks), 2e-3);
      EXPECT_NEAR(std::stod(row[2]), 20 * std::log10(top / 512), 2e-3);
    }
  }
}

// The image and the CSVs of one run are those that runs of each alone
// make, and the threads change no byte.
TEST_F(RecordingMeasuresTest, OneRunForAllGivesWhatEachAloneGivesWhateverTheThreads) {
  std::vector<double> sound = Tones({700, 1900}, 0.25, 16000, 150 * 1024 + 300);
  const std::vector<double> noise = SteadyNoise(static_cast<int>(sound.size()), 2);
  for (std::size_t n = 0; n < sound.size(); ++n) sound[n] += (n / 20000 % 2 ? 0.4 : 0.01) * noise[n];
  ASSERT_TRUE(WriteSound(In("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, sound));
  ASSERT_NO_FATAL_FAILURE(Run({"--waterfall", In("alone.png"), In("in.flac")}));
  ASSERT_NO_FATAL_FAILURE(Run({"--spectrum", In("alone.spectrum.csv"), In("in.flac")}));
  ASSERT_NO_FATAL_FAILURE(Run({"--peaks", In("alone.peaks.csv"), In("in.flac"), "--threads", "1"}));
  for (const char* threads : {"1", "3", "8"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ASSERT_NO_FATAL_FAILURE(Run({"--peaks", In("p.csv"), "--waterfall", In("w.png"), "--spectrum", In("s.csv"),
                                 In("in.flac"), "--threads", threads}));
    EXPECT_EQ(Contents(In("w.png")), Contents(In("alone.png")));
    EXPECT_EQ(Contents(In("s.csv")), Contents(In("alone.spectrum.csv")));
    EXPECT_EQ(Contents(In("p.csv")), Contents(In("alone.peaks.csv")));
  }
  EXPECT_EQ(Rows(Contents(In("p.csv")), kPeaksHeader).size(), 150u);
}

// A bad input: one line, exit 1, and nothing written.
TEST_F(RecordingMeasuresTest, ABadInputIsRefusedInOneLineAndNothingIsWritten) {
  ASSERT_TRUE(WriteSound(In("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(1000, 1)));
  ASSERT_TRUE(WriteSound(In("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(8000, 1)));
  const std::string before = Contents(In("in.wav"));
  const std::pair<std::vector<std::string>, std::string> table[] = {
      {{"--peaks", In("p.csv"), In("in.wav"), "--from", "1"}, In("in.wav") + ": --from lies past its end (it holds 1.000 s)"},
      {{"--spectrum", In("p.csv"), In("short.wav")},
       In("short.wav") + ": holds fewer than 1024 samples, not a whole block to measure"},
      {{"--peaks", In("p.csv"), In("in.wav"), "--from", "0.9"},
       In("in.wav") + ": holds fewer than 1024 samples from --from to --to, not a whole block to measure"},
      {{"--waterfall", In("w.png"), "--spectrum", In("in.wav"), In("in.wav")},
       In("in.wav") + ": is the recording itself; writing the CSV would destroy it"},
      {{"--peaks", In("p.csv"), In("missing.wav")}, In("missing.wav") + ": no such file"},
  };
  for (const auto& [arguments, said] : table) {
    SCOPED_TRACE(said);
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ormelin: " + said + "\n");
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"in.wav", "short.wav"}));
    EXPECT_EQ(Contents(In("in.wav")), before);
  }
}

// The files a run was to replace stay whole when it fails late (the disk
// full under the image) or is ended at any step, the CSVs' hidden names
// too where the file system makes no unnamed files.
TEST_F(RecordingMeasuresTest, AFailedOrEndedRunLeavesEveryFileAsItWas) {
  ASSERT_TRUE(WriteSound(In("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(400 * 1024, 3)));
  const std::vector<std::string> arguments = {"--spectrum", In("s.csv"), "--peaks", In("p.csv"),
                                              "--waterfall", In("w.bmp"), In("in.wav")};
  const auto writeOld = [&] {
    for (const char* name : {"s.csv", "p.csv", "w.bmp"}) ASSERT_TRUE(WriteBytes(In(name), std::string("old ") + name));
  };
  const auto expectOld = [&] {
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"in.wav", "p.csv", "s.csv", "w.bmp"}));
    for (const char* name : {"s.csv", "p.csv", "w.bmp"}) EXPECT_EQ(Contents(In(name)), std::string("old ") + name);
  };
  ASSERT_NO_FATAL_FAILURE(writeOld());
  ProgramOptions full;
  full.fileSizeLimit = 300 * 1024;  // the image takes 1.2 MB
  const ProgramRun run = RunProgram(arguments, full);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(In("w.bmp") + ": cannot be written: "), std::string::npos) << run.err;
  ASSERT_NO_FATAL_FAILURE(expectOld());

  struct Step {
    const char* what;
    const char* holdAfter;
    bool unnamedFiles;
  };
  const Step steps[] = {
      {"the image's first rows written, the CSVs unnamed", "pwrite", true},
      {"the image named beside its target, the CSVs flushed", "linkat", true},
      {"the image's first rows written, all three with hidden names", "pwrite", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::vector<std::string> withThreads = arguments;
    withThreads.insert(withThreads.end(), {"--threads", "2"});
    const EndedAtStep ended = EndAtStep(withThreads, step.holdAfter, step.unnamedFiles);
    ASSERT_TRUE(ended.held) << "the program did not come to the step; it ended with " << ended.run.exitCode;
    EXPECT_EQ(ended.run.signal, SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expectOld());
  }
}

TEST_F(RecordingMeasuresTest, AFolderOfCsvsForManyFilesBesideTheirImages) {
  for (const char* sub : {"in", "out", "csv", "in/sub"}) fs::create_directory(In(sub));
  for (const char* name : {"in/a.wav", "in/b.wav"})
    ASSERT_TRUE(WriteSound(In(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(30 * 1024, name[3])));
  ASSERT_TRUE(WriteBytes(In("in/bad.wav"), "no sound here"));
  const ProgramRun run = RunProgram({"--waterfall", In("out/"), "--spectrum", In("out/"), "--peaks", In("csv/"),
                                     In("in/a.wav"), In("in/bad.wav"), In("in/b.wav")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.ends_with("ormelin: 2 of 3 images written to " + In("out") + ", spectra to " + In("out") +
                                " and peak tracks to " + In("csv") + "; 1 failed: " + In("in/bad.wav") + "\n"))
      << run.err;
  EXPECT_EQ(FolderEntries(In("out")),
            (std::vector<std::string>{"a.png", "a.spectrum.csv", "b.png", "b.spectrum.csv"}));
  EXPECT_EQ(FolderEntries(In("csv")), (std::vector<std::string>{"a.peaks.csv", "b.peaks.csv"}));
  // Each as its own run makes it.
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(Run({"--spectrum", In("s.csv"), "--peaks", In("p.csv"), In("in/" + std::string(name) + ".wav")}));
    EXPECT_EQ(Contents(In("out/" + std::string(name) + ".spectrum.csv")), Contents(In("s.csv")));
    EXPECT_EQ(Contents(In("csv/" + std::string(name) + ".peaks.csv")), Contents(In("p.csv")));
  }
  const ProgramRun spectra = RunProgram({"--spectrum", In("csv/"), In("in/a.wav"), In("in/b.wav")});
  EXPECT_EQ(spectra.exitCode, 0);
  EXPECT_EQ(spectra.err, "ormelin: 2 spectra written to " + In("csv") + "\n");
  // Names that collide: refused before anything is written.
  ASSERT_TRUE(WriteSound(In("in/sub/a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(2048, 1)));
  const ProgramRun collide = RunProgram({"--peaks", In("out/"), In("in/a.wav"), In("in/sub/a.flac")});
  EXPECT_EQ(collide.exitCode, 2);
  EXPECT_EQ(collide.err, "ormelin: '" + In("in/a.wav") + "' and '" + In("in/sub/a.flac") +
                             "' would both be written to " + In("out/a.peaks.csv") + "; nothing was written\n");
  EXPECT_FALSE(fs::exists(In("out/a.peaks.csv")));
}
}  // namespace
