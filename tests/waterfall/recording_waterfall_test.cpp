// ormelin --waterfall on recordings made here: the image's rows against
// spectra worked out apart from the program, the live view's own rows bit
// for bit, the same bytes whatever the threads, a recording cut off, the
// progress line on a terminal only, and an interrupted export.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <QImage>
#include <QTest>
#include <chrono>
#include <cmath>
#include <complex>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

#include "bmp_file.h"
#include "display_fixture.h"
#include "program_run.h"
#include "program_state.h"
#include "sound_file.h"
#include "sound_files.h"
#include "temp_folder.h"
#include "waterfall_row.h"

namespace {
namespace fs = std::filesystem;

class RecordingWaterfallTest : public FormTest {
 protected:
  void SetUp() override {
    createOnSetUp = false;
    FormTest::SetUp();
    ASSERT_TRUE(folder.Made());
  }
  std::string In(const std::string& name) const { return folder.In(name); }

  // Exports input to output; the image as written.
  Bmp Export(const std::string& input, const std::string& output, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--waterfall", output, input};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ProgramRun run = RunProgram(arguments, {{"PATH=/usr/bin:/bin", "QT_DEBUG_PLUGINS=1"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // No toolkit plugin was looked for, and nothing was said.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    return ReadBmp(output);
  }

  TempFolder folder{"recording"};
  const std::string& dir = folder.Path();
};

// Bin k of one block by the definition of the DFT, in double precision.
double Magnitude(const std::vector<double>& block, int k) {
  std::complex<double> sum = 0;
  for (std::size_t n = 0; n < block.size(); ++n)
    sum += block[n] * std::polar(1.0, -2 * std::numbers::pi * k * static_cast<double>(n) / 1024.0);
  return std::abs(sum);
}

int Level(double magnitude, double sensitivity) {
  const double index = std::nearbyint(std::log10(magnitude * sensitivity + 0.001) * (256 / std::log10(512.0)));
  return static_cast<int>(std::clamp(index, 0.0, 255.0));
}

// The palette index of a colour, by the window's own palette.
int IndexOf(TColor colour) {
  for (int i = 255; i >= 0; --i)
    if (WaterfallPalette[i] == colour) return i;
  return -1;
}

TEST_F(RecordingWaterfallTest, TwoTonesLightTheirColumnsOnEveryRowAndThePartBlockGivesTheLastRow) {
  CreateForm();  // for the palette the view reads back from its colour bar
  constexpr int kRate = 8000, kBlocks = 5, kPart = 300;
  constexpr int kLow = 40, kHigh = 300, kDark = 150;  // bins: 312.5 Hz, 2343.75 Hz, none
  const std::vector<double> mono =
      Quantised16(Tones({kLow * kRate / 1024.0, kHigh * kRate / 1024.0}, 0.3, kRate, kBlocks * 1024 + kPart));
  ASSERT_TRUE(WriteSound(In("tones.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate, mono));
  const Bmp image = Export(In("tones.wav"), In("tones.bmp"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.width, 1023);
  EXPECT_EQ(image.height, kBlocks + 1);
  EXPECT_EQ(image.bits, 24);
  EXPECT_EQ(image.compression, 0u);
  EXPECT_EQ(image.fileSize, image.data.size());
  EXPECT_EQ(image.offset, 54u);

  for (int row = 0; row <= kBlocks; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    // The row's block, the part block padded with silence.
    std::vector<double> block(1024, 0.0);
    for (int n = 0; n < 1024 && row * 1024 + n < static_cast<int>(mono.size()); ++n)
      block[n] = std::round(mono[row * 1024 + n] * 32768.0) / 32768.0;
    for (int k : {kLow, kHigh, kDark}) {
      const int expected = Level(Magnitude(block, k), 0.1);
      for (int x : {2 * k - 1, 2 * k}) EXPECT_NEAR(IndexOf(image.At(x, row)), expected, 1) << "column " << x;
    }
    if (row < kBlocks) EXPECT_GT(IndexOf(image.At(2 * kLow, row)), 100);
    EXPECT_EQ(image.At(2 * kDark, row), clBlack);
    // Column 0 as the marker leaves it; the grid every 250 Hz (64 columns).
    EXPECT_EQ(image.At(0, row), clWhite);
    EXPECT_EQ(image.At(64 * 3, row), kGrey);
    EXPECT_EQ(image.At(64 * 3 + 1, row), clBlack);
  }
  // The part block holds less of the tones.
  EXPECT_LT(IndexOf(image.At(2 * kLow, kBlocks)), IndexOf(image.At(2 * kLow, 0)));
}

// Columns 0 to 296 of each row are what the live view's tick writes for the
// same block and sensitivity, at rates where the grid falls differently.
TEST_F(RecordingWaterfallTest, ColumnsOfTheLiveViewAreItsRowsBitForBit) {
  struct Case {
    const char* rate;
    int position;  // of the sensitivity scroll bar
  };
  for (const Case& c : {Case{"6000", 1}, Case{"44100", 25}, Case{"48000", 200}, Case{"11025", 7}}) {
    SCOPED_TRACE(std::string(c.rate) + " Hz, position " + std::to_string(c.position));
    const int rate = std::atoi(c.rate);
    std::vector<double> sound = SteadyNoise(3 * 1024, 11);
    const std::vector<double> tone = Tones({1000.0, 333.0}, 0.4, rate, 3 * 1024);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = sound[i] * 0.01 * (i / 1024 + 1) + tone[i];
    const std::string input = In(std::string("mixed-") + c.rate + ".flac");
    ASSERT_TRUE(WriteSound(input, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, rate, Quantised16(sound)));
    const std::string sensitivity = std::to_string(c.position / 10) + "." + std::to_string(c.position % 10);
    const Bmp image = Export(input, In("mixed.bmp"), {"--sensitivity", sensitivity});
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.height, 3);

    // Beyond the view's 29 grid columns, the export's go on every 250 Hz.
    for (int u = 29; GridColumn(u, 500, rate) < 1023; ++u) {
      const TColor colour = image.At(GridColumn(u, 500, rate), 1);
      EXPECT_TRUE(GetRValue(colour) >= 128 && GetGValue(colour) >= 128 && GetBValue(colour) >= 128) << "u " << u;
    }

    CreateForm(c.rate);
    Form1->scrBarAmp->setValue(c.position);
    SoundFile::Opened opened = SoundFile::Open(input);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SoundFile>>(opened));
    SoundFile& file = *std::get<std::unique_ptr<SoundFile>>(opened);
    std::array<std::int16_t, 1024> block;
    for (int row = 0; row < 3; ++row) {
      ASSERT_EQ(file.ReadBlock(block), 1024);
      Form1->AnalyseBlock(block.data());
      Form1->Timer1Timer(nullptr);
      for (int x = 0; x < 297; ++x)
        ASSERT_EQ(image.At(x, row), Pixel(Form1->imgFFT, x, row)) << "row " << row << ", column " << x;
    }
    CloseForm();
  }
}

TEST_F(RecordingWaterfallTest, TheSameFileGivesTheSameBytesWithOneThreadOrMany) {
  // Past two batches of blocks and not a whole number of them.
  ASSERT_TRUE(WriteSound(In("noise.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 22050,
                         OnEveryChannel(SteadyNoise(700 * 1024 + 77, 21), 2)));
  const Bmp many = Export(In("noise.wav"), In("many.bmp"));
  ASSERT_TRUE(many.ok);
  EXPECT_EQ(many.height, 701);
  for (const char* threads : {"1", "3", "16"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const Bmp image = Export(In("noise.wav"), In(std::string("threads-") + threads + ".bmp"), {"--threads", threads});
    EXPECT_TRUE(image.data == many.data);
  }
  EXPECT_TRUE(Export(In("noise.wav"), In("again.bmp")).data == many.data);
}

// An image named by a link goes where a shell's > would put it: the link
// stays, and its final target (made if it is not there yet, across a
// chain of links and a linked folder) gets the image. Links in a loop are
// refused and left alone.
TEST_F(RecordingWaterfallTest, AnImageNamedByALinkGoesToItsTargetAndTheLinkStays) {
  ASSERT_TRUE(WriteSound(In("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(3 * 1024, 5)));
  const Bmp expected = Export(In("short.wav"), In("plain.bmp"));
  ASSERT_TRUE(expected.ok);
  fs::create_directory(In("images"));
  fs::create_directory_symlink("images", In("linked"));
  ASSERT_TRUE(std::ofstream(In("images/old.bmp")) << "the image before");
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link, what it names
    const char* target;
  } cases[] = {
      {"a link to a file that is there", {{"old-link.bmp", "images/old.bmp"}}, "images/old.bmp"},
      {"a link to nothing yet", {{"new-link.bmp", "images/new.bmp"}}, "images/new.bmp"},
      {"a chain of links", {{"first.bmp", "second.bmp"}, {"second.bmp", "linked/third.bmp"}}, "images/third.bmp"},
      {"an absolute link", {{"absolute.bmp", nullptr}}, "images/absolute-target.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, names] : c.links)
      fs::create_symlink(names ? std::string(names) : In("linked/absolute-target.bmp"), In(link));
    const Bmp image = Export(In("short.wav"), In(c.links.front().first));
    EXPECT_TRUE(image.data == expected.data);
    for (const auto& [link, names] : c.links) {
      ASSERT_TRUE(fs::is_symlink(In(link))) << link << " is no longer a link";
      if (names) EXPECT_EQ(fs::read_symlink(In(link)), names);
    }
    EXPECT_TRUE(ReadBmp(In(c.target)).data == expected.data) << c.target << " did not get the image";
  }
  // Nothing left beside any of them.
  EXPECT_EQ(FolderEntries(In("images")),
            (std::vector<std::string>{"absolute-target.bmp", "new.bmp", "old.bmp", "third.bmp"}));

  fs::create_symlink("loop-2.bmp", In("loop-1.bmp"));
  fs::create_symlink("loop-1.bmp", In("loop-2.bmp"));
  const ProgramRun run = RunProgram({"--waterfall", In("loop-1.bmp"), In("short.wav")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "ormelin: " + In("loop-1.bmp") + ": cannot be written: Too many levels of symbolic links\n");
  EXPECT_EQ(fs::read_symlink(In("loop-1.bmp")), "loop-2.bmp");
  EXPECT_EQ(fs::read_symlink(In("loop-2.bmp")), "loop-1.bmp");
}

TEST_F(RecordingWaterfallTest, ARecordingCutOffGivesTheRowsThatAreThereAndOneWarning) {
  ASSERT_TRUE(WriteSound(In("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(10 * 1024, 4)));
  fs::copy_file(In("whole.wav"), In("cut.wav"));
  fs::resize_file(In("cut.wav"), 44 + 2 * (4 * 1024 + 10));  // four blocks and ten samples are left
  const ProgramRun run = RunProgram({"--waterfall", In("cut.bmp"), In("cut.wav")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("ormelin: warning: " + In("cut.wav") + ": its data ends before its header says", 0), 0u)
      << run.err;
  const Bmp cut = ReadBmp(In("cut.bmp"));
  ASSERT_TRUE(cut.ok);
  EXPECT_EQ(cut.height, 5);
  // Its rows are the whole recording's first rows.
  const Bmp whole = Export(In("whole.wav"), In("whole.bmp"));
  ASSERT_TRUE(whole.ok);
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 1023; ++x) ASSERT_EQ(cut.At(x, row), whole.At(x, row)) << row << ", " << x;
}

// A FLAC file cut short is found out only while it is read: the rows already
// placed for the length its header gave move up to the image's top.
TEST_F(RecordingWaterfallTest, ACompressedRecordingCutOffIsFoundWhileReadAndTheImageShrinks) {
  ASSERT_TRUE(WriteSound(In("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(600 * 1024, 9)));
  fs::copy_file(In("whole.flac"), In("cut.flac"));
  fs::resize_file(In("cut.flac"), fs::file_size(In("whole.flac")) / 2);
  const ProgramRun run = RunProgram({"--waterfall", In("cut.bmp"), In("cut.flac")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("ormelin: warning: " + In("cut.flac") + ": its data ends after "), std::string::npos) << run.err;
  const Bmp cut = ReadBmp(In("cut.bmp")), whole = Export(In("whole.flac"), In("whole.bmp"));
  ASSERT_TRUE(cut.ok && whole.ok);
  EXPECT_GT(cut.height, 100);
  EXPECT_LT(cut.height, 600);
  EXPECT_EQ(cut.fileSize, cut.data.size());
  for (int row = 0; row + 1 < cut.height; ++row)
    for (int x = 0; x < 1023; ++x) ASSERT_EQ(cut.At(x, row), whole.At(x, row)) << row << ", " << x;
}

// A PNG decoded by the toolkit's own reader, pixel for pixel against the
// BMP decoded by hand: the same image, an 8-bit RGB PNG.
void ExpectSamePixels(const std::string& png, const Bmp& bmp) {
  ASSERT_TRUE(bmp.ok);
  std::ifstream file(png, std::ios::binary);
  std::string head(26, '\0');
  ASSERT_TRUE(file.read(head.data(), head.size())) << png;
  ASSERT_EQ(head.substr(1, 3), "PNG");
  EXPECT_EQ(static_cast<int>(head[24]), 8) << "bits a sample";
  EXPECT_EQ(static_cast<int>(head[25]), 2) << "colour type: RGB";
  const QImage image(QString::fromStdString(png), "PNG");
  ASSERT_FALSE(image.isNull()) << png << " does not decode";
  ASSERT_EQ(image.width(), bmp.width);
  ASSERT_EQ(image.height(), bmp.height);
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      const TColor c = bmp.At(x, y);
      ASSERT_EQ(image.pixel(x, y), qRgb(GetRValue(c), GetGValue(c), GetBValue(c))) << "row " << y << ", column " << x;
    }
}

// The same rows as the BMP, whatever the threads, across batches and a part
// block; a recording found cut short as it is read makes the PNG again with
// the rows there are, and warns once.
TEST_F(RecordingWaterfallTest, APngHasTheBmpsPixelsBitForBit) {
  ASSERT_TRUE(WriteSound(In("noise.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050,
                         SteadyNoise(600 * 1024 + 77, 31)));
  const Bmp bmp = Export(In("noise.wav"), In("noise.bmp"), {"--sensitivity", "7"});
  for (const char* threads : {"1", "5"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    Export(In("noise.wav"), In("noise.png"), {"--sensitivity", "7", "--threads", threads});
    ASSERT_NO_FATAL_FAILURE(ExpectSamePixels(In("noise.png"), bmp));
  }
  Export(In("noise.wav"), In("NOISE.PNG"), {"--sensitivity", "7"});
  ASSERT_NO_FATAL_FAILURE(ExpectSamePixels(In("NOISE.PNG"), bmp));

  ASSERT_TRUE(WriteSound(In("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(600 * 1024, 9)));
  fs::copy_file(In("whole.flac"), In("cut.flac"));
  fs::resize_file(In("cut.flac"), fs::file_size(In("whole.flac")) / 2);
  ASSERT_EQ(RunProgram({"--waterfall", In("cut.bmp"), In("cut.flac")}).exitCode, 0);
  const ProgramRun run = RunProgram({"--waterfall", In("cut.png"), In("cut.flac")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("ormelin: warning: " + In("cut.flac") + ": its data ends after "), std::string::npos) << run.err;
  ASSERT_NO_FATAL_FAILURE(ExpectSamePixels(In("cut.png"), ReadBmp(In("cut.bmp"))));
  // Nothing left of the first try.
  for (const std::string& name : FolderEntries(dir)) EXPECT_NE(name[0], '.') << name;
}

// --sensitivity auto: the least sensitivity, in tenths, at which a steady
// tone's bin (its loudest, above the 99.9th percentile of all bins) takes
// the palette's top colour, said on standard error as the number to give
// next time, which gives the same image; silence gets the default.
TEST_F(RecordingWaterfallTest, AnAutomaticSensitivityBringsTheLoudestBinsToThePalettesTop) {
  CreateForm();  // for the palette
  constexpr int kRate = 8000, kColumn = 2 * 128 - 1;  // 1000 Hz: bin 128 (its column 256 is the grid's)
  for (const double peak : {0.9, 0.05}) {
    SCOPED_TRACE(peak);
    const std::string input = In("tone.wav");
    ASSERT_TRUE(WriteSound(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate,
                           Quantised16(Tones({1000.0}, peak, kRate, 8 * 1024))));
    const ProgramRun run = RunProgram({"--waterfall", In("auto.bmp"), input, "--sensitivity", "auto"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(run.err.starts_with("ormelin: sensitivity ") && run.err.ends_with("\n")) << run.err;
    const std::string number = run.err.substr(21, run.err.size() - 22);
    const int tenths = static_cast<int>(std::lround(std::stod(number) * 10));
    ASSERT_GT(tenths, 1) << number;
    ASSERT_LT(tenths, 200) << number;
    const Bmp found = ReadBmp(In("auto.bmp"));
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(IndexOf(found.At(kColumn, 4)), 255);
    // The same image from the number given; a tenth less falls short.
    EXPECT_TRUE(Export(input, In("given.bmp"), {"--sensitivity", number}).data == found.data);
    const std::string less = std::to_string((tenths - 1) / 10) + "." + std::to_string((tenths - 1) % 10);
    EXPECT_LT(IndexOf(Export(input, In("less.bmp"), {"--sensitivity", less}).At(kColumn, 4)), 255);
    fs::remove(input);
  }
  ASSERT_TRUE(WriteSound(In("silence.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate,
                         std::vector<double>(3 * 1024, 0.0)));
  const ProgramRun silent = RunProgram({"--waterfall", In("silent.png"), In("silence.wav"), "--sensitivity=auto"});
  EXPECT_EQ(silent.exitCode, 0);
  EXPECT_EQ(silent.err, "ormelin: sensitivity 0.1\n");
}

// Pages: each SECONDS of sound in whole blocks, the last shorter, named
// OUT-0001, ...; stacked, the whole image bit for bit, in either kind.
TEST_F(RecordingWaterfallTest, ThePagesStackedAreTheWholeImage) {
  ASSERT_TRUE(WriteSound(In("noise.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(100 * 1024 + 5, 3)));
  const Bmp whole = Export(In("noise.wav"), In("whole.bmp"), {"--sensitivity", "9"});
  ASSERT_TRUE(whole.ok);
  ASSERT_EQ(whole.height, 101);
  const struct {
    const char* page;     // seconds
    int rows;             // a page's: 3 s is 23.4 blocks, 0.2 s is 1.6, the last
                          // 2^32 + 5 (once cut to 32 bits: 5)
    const char* out;
  } cases[] = {{"3", 23, "paged.png"}, {"0.2", 2, "small.bmp"}, {"60", 101, "one.png"}, {"549755814.5", 101, "longest.bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " s a page, " + c.out);
    Export(In("noise.wav"), In(c.out), {"--sensitivity", "9", std::string("--page=") + c.page});
    const int pages = (101 + c.rows - 1) / c.rows;
    for (int page = 1; page <= pages; ++page) {
      char number[16];
      std::snprintf(number, sizeof number, "-%04d", page);
      std::string name = c.out;
      name.insert(name.size() - 4, number);
      SCOPED_TRACE(name);
      const int rows = std::min(c.rows, 101 - (page - 1) * c.rows);
      // The whole image's rows of this page, as a BMP of their own.
      Bmp part = whole;
      part.height = rows;
      part.data = whole.data.substr(0, 54) +
                  whole.data.substr(54 + static_cast<std::size_t>(101 - (page - 1) * c.rows - rows) * 3072,
                                    static_cast<std::size_t>(rows) * 3072);
      if (name.ends_with(".png")) {
        ASSERT_NO_FATAL_FAILURE(ExpectSamePixels(In(name), part));
      } else {
        const Bmp got = ReadBmp(In(name));
        ASSERT_TRUE(got.ok);
        ASSERT_EQ(got.height, rows);
        ASSERT_TRUE(got.data.substr(54) == part.data.substr(54));
      }
      fs::remove(In(name));
    }
  }
  // Nothing else was made.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"noise.wav", "whole.bmp"}));
}

// The pages go in place only when every one is made and flushed: a page
// that cannot be written leaves every page as it was; a rename that fails
// among them is named with the pages already in place. An image taller than many viewers
// open, whole, says so and suggests pages.
TEST_F(RecordingWaterfallTest, PagesGoInPlaceTogetherAndATallImageSuggestsThem) {
  ASSERT_TRUE(WriteSound(In("noise.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(100 * 1024, 3)));
  ASSERT_TRUE(std::ofstream(In("out-0001.png")) << "the page before");
  fs::create_directory(In("out-0003.png"));
  const ProgramRun failed = RunProgram({"--waterfall", In("out.png"), In("noise.wav"), "--page", "3"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "ormelin: " + In("out-0003.png") + ": is a folder\n");
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"noise.wav", "out-0001.png", "out-0003.png"}));
  std::ifstream before(In("out-0001.png"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "the page before");
  fs::remove(In("out-0003.png"));
  // A page whose flush fails (a network file system's write error): every
  // page is flushed before the first is put in place, so none is new.
  const std::vector<std::string> preloaded = {"PATH=/usr/bin:/bin", "LD_PRELOAD=" ORMELIN_HOLD_LIBRARY,
                                              "ASAN_OPTIONS=verify_asan_link_order=0"};
  std::vector<std::string> environment = preloaded;
  environment.push_back("ORMELIN_TEST_FAIL_FSYNC_AT=2");
  ProgramRun run = RunProgram({"--waterfall", In("out.png"), In("noise.wav"), "--page", "3"}, {.environment = environment});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "ormelin: " + In("out-0002.png") + ": cannot be written: Input/output error\n");
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"noise.wav", "out-0001.png"}));
  EXPECT_TRUE(Contents(In("out-0001.png")) == "the page before") << "out-0001.png was replaced";
  // A rename that fails among them: the pages before it are new, and the
  // error says so.
  environment = preloaded;
  environment.push_back("ORMELIN_TEST_FAIL_RENAME_TO=out-0003");
  run = RunProgram({"--waterfall", In("out.png"), In("noise.wav"), "--page", "3"}, {.environment = environment});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "ormelin: " + In("out-0003.png") + ": cannot be put in place: Input/output error (" +
                         In("out-0001.png") + " to " + In("out-0002.png") + " already in place)\n");
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"noise.wav", "out-0001.png", "out-0002.png"}));
  EXPECT_TRUE(Contents(In("out-0001.png")) != "the page before") << "out-0001.png was not put in place";

  // 32769 blocks of 8-bit silence, held as a hole.
  const std::uint32_t frames = 32769 * 1024;
  ASSERT_TRUE(WriteBytes(In("long.wav"), WavHeader(8000, 1, 8, frames)));
  fs::resize_file(In("long.wav"), 44 + frames);
  const ProgramRun tall = RunProgram({"--waterfall", In("tall.png"), In("long.wav")});
  EXPECT_EQ(tall.exitCode, 0);
  EXPECT_EQ(tall.err, "ormelin: warning: " + In("tall.png") +
                          ": 32769 rows, taller than many image viewers open (32768); --page SECONDS writes it in "
                          "pages\n");
  const ProgramRun paged = RunProgram({"--waterfall", In("tall.png"), In("long.wav"), "--page", "3600"});
  EXPECT_EQ(paged.exitCode, 0);
  EXPECT_EQ(paged.err, "");
}

TEST_F(RecordingWaterfallTest, AProgressLineOnATerminalAndNothingOnAPipe) {
  ASSERT_TRUE(WriteSound(In("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(2000 * 1024, 2)));
  const ProgramRun onTerminal = RunProgram({"--waterfall", In("long.bmp"), In("long.wav")}, {.errOnTerminal = true});
  EXPECT_EQ(onTerminal.exitCode, 0);
  EXPECT_NE(onTerminal.err.find(In("long.wav") + ": "), std::string::npos) << onTerminal.err;
  EXPECT_NE(onTerminal.err.find(" % done"), std::string::npos) << onTerminal.err;
  // Cleared at the end: the terminal's line is empty again.
  EXPECT_TRUE(onTerminal.err.ends_with("\r\033[K")) << onTerminal.err;
  const ProgramRun onPipe = RunProgram({"--waterfall", In("long2.bmp"), In("long.wav")});
  EXPECT_EQ(onPipe.exitCode, 0);
  EXPECT_EQ(onPipe.err, "");
}

// An ending signal at each step of the image's making: held there by the
// preloaded library, which stops the program just after the step's call.
TEST_F(RecordingWaterfallTest, AnExportInterruptedAtAnyStepLeavesNothingBehind) {
  struct Step {
    const char* what;
    const char* holdAfter;
    bool unnamedFiles;  // the file system makes unnamed files
  };
  const Step steps[] = {
      {"the unnamed file just made", "fchmod", true},
      {"the unnamed file at work", "pwrite", true},
      {"the complete file named beside the image, not yet in its place", "linkat", true},
      {"the hidden file just made, before the program has its name", "mkostemp", false},
      {"the hidden file at work", "pwrite", false},
  };
  ASSERT_TRUE(WriteSound(In("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(40 * 1024, 3)));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(WriteBytes(In("out.bmp"), "the image before"));
    const EndedAtStep ended = EndAtStep({"--waterfall", In("out.bmp"), In("short.wav")}, step.holdAfter, step.unnamedFiles);
    ASSERT_TRUE(ended.held) << "the program did not come to the step; it ended with " << ended.run.exitCode;
    EXPECT_EQ(ended.run.signal, SIGTERM);
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"out.bmp", "short.wav"}));
    std::ifstream image(In("out.bmp"));
    const std::string after(std::istreambuf_iterator<char>(image), {});
    EXPECT_TRUE(after == "the image before") << "the image is now " << after.size() << " bytes";
    for (const std::string& name : FolderEntries(dir))
      if (name != "short.wav") fs::remove(In(name));
  }
}
}  // namespace
