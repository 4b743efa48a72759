// The reader on small files made here, of each kind libsndfile writes: the
// samples it hands out, a block at a time, and the one-line errors for what
// it cannot read.
#include <dirent.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "block_spectrum.h"
#include "sound_file.h"
#include "sound_files.h"
#include "temp_folder.h"

namespace {
namespace fs = std::filesystem;

class SoundFileTest : public testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs without its folder.
  void SetUp() override { ASSERT_TRUE(folder.Made()); }
  std::string In(const std::string& name) const { return folder.In(name); }

  TempFolder folder{"sound"};
};

// Gives null after recording the failure with the reader's own message; a caller has to assert the
// pointer before using it.
std::unique_ptr<SoundFile> OpenOrFail(const std::string& path) {
  SoundFile::Opened opened = SoundFile::Open(path);
  if (auto* error = std::get_if<SoundFileError>(&opened)) {
    ADD_FAILURE() << error->Message();
    return nullptr;
  }
  // The variant owns the pointer and a unique_ptr cannot be copied, so it is moved out.
  return std::move(std::get<std::unique_ptr<SoundFile>>(opened));
}

// Every sample the reader hands out, block by block, and the counts.
struct ReadBack {
  std::vector<std::int16_t> samples;
  std::vector<int> counts;
};
// Reads from the current position until ReadBlock gives 0, so the sound is left at its end and a
// second call needs a Rewind first. The same array serves every call: after a part block its tail
// would still hold the previous block's samples if ReadBlock did not write the zeros itself.
ReadBack ReadAll(SoundFile& sound) {
  ReadBack back;
  std::array<std::int16_t, kSoundFileBlock> block;
  for (int n; (n = sound.ReadBlock(block)) > 0;) {
    back.counts.push_back(n);
    back.samples.insert(back.samples.end(), block.begin(), block.begin() + n);
    for (int i = n; i < kSoundFileBlock; ++i) EXPECT_EQ(block[i], 0) << "the part block is padded with silence";
  }
  return back;
}

struct Kind {
  const char* name;
  int format;
  int channels;
  bool exact;  // holds 16-bit steps exactly
};

// Kinds marked exact must give back every sample unchanged; the others are held to looser limits
// in the test below.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"wav-u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, false},
      {"wav-16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, true},
      {"wav-24-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, true},
      {"wav-32-3ch", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 3, true},
      {"wav-float-stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, true},
      {"wav-double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, true},
      {"flac-16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, true},
      {"flac-24-stereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, true},
      {"ogg-vorbis-stereo", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, false},
      {"aiff-16-stereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, true},
      {"aiff-24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, true},
  };
  return kinds;
}

// Writes one tone in every kind and expects the same mono samples from each, then checks the tone
// again through the spectrum. The second check is the one that covers Vorbis, which has no limit
// on its sample error.
TEST_F(SoundFileTest, EveryKindGivesTheSamplesOfThe16BitMonoFileAndTheToneInItsBin) {
  constexpr int kRate = 16000, kFrames = 2500;  // two whole blocks and a part
  constexpr int kBin = 96;                      // the tone: 1500 Hz, bin 96 exactly
  const std::vector<double> mono = Quantised16(Tones({kBin * kRate / 1024.0}, 0.5, kRate, kFrames));
  std::vector<std::int16_t> expected(mono.size());
  // The cast drops any fraction, so the tone has to lie on 16-bit steps already; scaling by 32768,
  // a power of two, adds no rounding of its own.
  for (std::size_t i = 0; i < mono.size(); ++i) expected[i] = static_cast<std::int16_t>(mono[i] * 32768.0);
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = In(kind.name);
    // Every channel carries the same signal, so the mean the reader takes over one, two or three
    // channels is the mono signal itself.
    ASSERT_TRUE(WriteSound(path, kind.format, kind.channels, kRate, OnEveryChannel(mono, kind.channels)));
    const std::unique_ptr<SoundFile> sound = OpenOrFail(path);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Rate(), static_cast<std::uint32_t>(kRate));
    EXPECT_EQ(sound->Channels(), kind.channels);
    const ReadBack back = ReadAll(*sound);
    // 1024 + 1024 + 452 = 2500. This has to be fatal: the loop below indexes the samples up to the
    // expected size.
    ASSERT_EQ(back.counts, (std::vector<int>{1024, 1024, 452}));
    EXPECT_FALSE(sound->EndedEarly());
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(back.samples[i] - expected[i]));
    if (kind.exact) {
      EXPECT_EQ(worst, 0);
    } else if (kind.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_U8)) {
      EXPECT_LE(worst, 384);  // 8-bit steps of 256, written at libsndfile's scale of 127
    }

    // The second block's spectrum: the tone's bin far above every other.
    std::array<float, 1024> re, im;
    std::array<float, 512> mag{};
    // Samples 1024 to 2047 are a whole block, with no start of file and no padding in it. The tone
    // makes exactly 96 turns in those 1024 samples, so it falls on one bin and not between two.
    BlockSpectrum(back.samples.data() + 1024, re.data(), im.data(), mag.data());
    // A lossy kind spreads the tone over its neighbours.
    const int near = kind.exact ? 2 : 8;
    // Bin 0, the constant part, is left out. With a margin of 2 the bins 94 to 98 are not judged,
    // with a margin of 8 the bins 88 to 104.
    for (int k = 1; k <= 511; ++k) {
      if (std::abs(k - kBin) > near) {
        EXPECT_LT(mag[k], mag[kBin] / 50) << "bin " << k;
      }
    }
  }
}

TEST_F(SoundFileTest, TheSameBytesInMemoryReadAsTheFile) {
  const std::string path = In("noise.flac");
  // 6000 interleaved values make 3000 stereo frames, hence the 3000 mono samples expected below.
  ASSERT_TRUE(WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000, SteadyNoise(2 * 3000, 7)));
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  SoundFile::Opened fromMemory = SoundFile::OpenBytes(bytes, "noise in memory");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SoundFile>>(fromMemory));
  const std::unique_ptr<SoundFile> fromFile = OpenOrFail(path);
  ASSERT_TRUE(fromFile);
  const ReadBack a = ReadAll(*fromFile), b = ReadAll(*std::get<std::unique_ptr<SoundFile>>(fromMemory));
  EXPECT_EQ(a.samples.size(), 3000u);
  EXPECT_EQ(a.samples, b.samples);
}

// The file is read to its end first, 1024 samples and then 476, so Rewind has to work from past
// the last sample and after a part block.
TEST_F(SoundFileTest, RewindStartsAgainAtTheFirstSample) {
  const std::string path = In("noise.wav");
  ASSERT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(1500, 3)));
  const std::unique_ptr<SoundFile> sound = OpenOrFail(path);
  ASSERT_TRUE(sound);
  const ReadBack first = ReadAll(*sound);
  ASSERT_TRUE(sound->Rewind());
  EXPECT_EQ(ReadAll(*sound).samples, first.samples);
}

// A recording cut off: the header promises more than there is. The reader
// hands out what is there and says so.
TEST_F(SoundFileTest, ARecordingCutOffGivesWhatIsThereAndSaysSo) {
  constexpr std::size_t kFrames = 20000;
  const std::vector<double> noise = SteadyNoise(kFrames, 5);
  // Cut in the middle of the data (of a FLAC file: of its frames of 4096).
  for (const auto& [name, format] : std::vector<std::pair<const char*, int>>{
           {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
           {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
           {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
    SCOPED_TRACE(name);
    const std::string whole = In(std::string("whole-") + name), cut = In(name);
    ASSERT_TRUE(WriteSound(whole, format, 1, 8000, noise));
    fs::copy_file(whole, cut);
    // Half the bytes hold less than half the sound, since the header stays whole: the WAV file has
    // 40000 bytes of samples, so just under 10000 of its 20000 frames are left.
    fs::resize_file(cut, fs::file_size(whole) / 2);
    const std::unique_ptr<SoundFile> sound = OpenOrFail(cut);
    ASSERT_TRUE(sound);
    const ReadBack back = ReadAll(*sound);
    // Only bounds are checked, because how much survives depends on the format: a FLAC frame that
    // is cut cannot be decoded whole, while PCM can be read up to the cut.
    EXPECT_GT(back.samples.size(), 0u);
    EXPECT_LT(back.samples.size(), kFrames);
    EXPECT_TRUE(sound->EndedEarly());
    EXPECT_NE(sound->EndedEarlyReason().find("header"), std::string::npos) << sound->EndedEarlyReason();
    EXPECT_EQ(sound->EndedEarlyReason().find('\n'), std::string::npos);
  }
}

// Counts this process's open descriptors from Linux's /proc. The one used to list the folder is
// counted too, but equally in each call, so two results can be compared.
int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) count += entry.path().filename() != "" ? 1 : 0;
  return count;
}

// Each bad file must give its own problem code and a one-line message that starts with the path,
// and no attempt may leave a descriptor open.
TEST_F(SoundFileTest, WhatCannotBeReadIsNamedInOneLineWithItsFile) {
  ASSERT_TRUE(WriteBytes(In("random.wav"), std::string("\x13\x98\xfe\x01 not a sound at all \x7f\x80", 25)));
  ASSERT_TRUE(WriteSound(In("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(100, 1)));
  fs::copy_file(In("whole.wav"), In("short-header.wav"));
  // The format chunk of a PCM WAV file runs from byte 12 to byte 36, so 30 bytes end inside it.
  fs::resize_file(In("short-header.wav"), 30);
  ASSERT_TRUE(WriteSound(In("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {}));
  // The 200 zero bytes are 100 samples of 16 bits, so this file and the next two are not empty and
  // differ only in their rate.
  ASSERT_TRUE(WriteBytes(In("rate0.wav"), WavHeader(0, 1, 16, 200) + std::string(200, '\0')));
  ASSERT_TRUE(WriteBytes(In("rate1M.wav"), WavHeader(1000000, 1, 16, 200) + std::string(200, '\0')));
  ASSERT_TRUE(WriteBytes(In("rate768k.wav"), WavHeader(768000, 1, 16, 200) + std::string(200, '\0')));
  // Opening a pipe for reading normally waits for a writer, and none comes here: a reader that did
  // not guard against that would hang this test instead of failing it.
  ASSERT_EQ(mkfifo(In("pipe.wav").c_str(), 0600), 0);
  fs::create_directory(In("folder.wav"));

  struct Case {
    std::string file;
    SoundFileProblem problem;
    // A fragment to look for in the message, not the whole of it.
    const char* said;
  };
  const std::vector<Case> table = {
      {In("missing.wav"), SoundFileProblem::NotFound, "no such file"},
      {In("folder.wav"), SoundFileProblem::Folder, "is a folder"},
      {In("pipe.wav"), SoundFileProblem::NotRegular, "not a regular file"},
      {In("random.wav"), SoundFileProblem::NotSoundFile, "libsndfile reads: Format not recognised"},
      {In("short-header.wav"), SoundFileProblem::NotSoundFile, "libsndfile reads: "},
      {In("empty.wav"), SoundFileProblem::NoSamples, "holds no samples"},
      {In("rate0.wav"), SoundFileProblem::UnusableRate, "no usable sample rate"},
      {In("rate1M.wav"), SoundFileProblem::UnusableRate, "1000000 Hz, is not one the analysis can use"},
  };
  // Counted after the files are made, so that only what the reader opens can change the number.
  const int before = OpenDescriptors();
  for (const Case& c : table) {
    SCOPED_TRACE(c.file);
    SoundFile::Opened opened = SoundFile::Open(c.file);
    ASSERT_TRUE(std::holds_alternative<SoundFileError>(opened));
    const SoundFileError& error = std::get<SoundFileError>(opened);
    EXPECT_EQ(error.problem, c.problem);
    const std::string message = error.Message();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the path.
    EXPECT_EQ(message.rfind(c.file + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  // The highest usable rate is usable; nothing is left open by any of it.
  EXPECT_TRUE(OpenOrFail(In("rate768k.wav")));
  // The sound opened just above was a temporary, destroyed at the end of its statement, so its
  // descriptor must be gone by now as well.
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SoundFileTest, AFileThatMayNotBeReadSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  ASSERT_TRUE(WriteSound(In("locked.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(100, 1)));
  // Mode 0 takes reading away even from the file's owner. Deleting the file is still possible,
  // since that depends on the folder's permissions.
  ASSERT_EQ(chmod(In("locked.wav").c_str(), 0), 0);
  SoundFile::Opened opened = SoundFile::Open(In("locked.wav"));
  ASSERT_TRUE(std::holds_alternative<SoundFileError>(opened));
  // The whole message is compared here, ending in the system's English text for EACCES.
  EXPECT_EQ(std::get<SoundFileError>(opened).Message(), In("locked.wav") + ": cannot be read: Permission denied");
}
}  // namespace
