// What ormelin --waterfall refuses: one line on standard error naming the
// file and the cause, a nonzero exit, and no image, temporary file or change
// to an image that was there.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "folder_lock.h"
#include "program_run.h"
#include "sound_files.h"
#include "temp_folder.h"

namespace {
namespace fs = std::filesystem;

// Runs the built program against a throwaway folder holding one good recording and checks what it
// says and what it leaves on disk. The first test walks a table of bad inputs and outputs: it
// prepares the folder, records its state, runs the program, compares and then empties the folder
// again for the next row. The second feeds wrong command lines, which end with exit code 2 where
// the first table expects 1, and then runs accepted sensitivities as a counter-check. Both tests
// rely on good.wav staying in place from one row to the next, so the cleaning spares it.
class RecordingWaterfallErrorsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps googletest from running the test body, so no case works in a
    // folder that was not made.
    ASSERT_TRUE(folder.Made());
    // 5000 samples make four whole blocks of 1024 and a part block, so five rows. At 3072 bytes a
    // row, the BMP comes to 54 + 5 * 3072 = 15414 bytes, well above the 4096 that the full-disk
    // case allows.
    ASSERT_TRUE(WriteSound(In("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(5000, 1)));
  }
  std::string In(const std::string& name) const { return folder.In(name); }

  TempFolder folder{"refused"};
  // Bound to the path that folder holds, so it must stay declared after folder: members are
  // initialised in the order of their declaration.
  const std::string& dir = folder.Path();
};


// A file's size and time of change: the same while nothing wrote to it (and
// cheap for the recording that is a 1.4 GB hole).
std::pair<std::uintmax_t, fs::file_time_type> Stamp(const std::string& path) {
  // A missing file or a folder gives the zero pair, where file_size would throw for a missing one.
  // Missing before and after therefore compares equal, while a regular file newly made there would
  // show as a change.
  if (!fs::is_regular_file(path)) return {};
  return {fs::file_size(path), fs::last_write_time(path)};
}

// One row of the table. The members with defaults come last so that a row can stop after cause; a
// row that sets needsLock has to write out options as {} first.
struct Case {
  const char* what;
  // Null when good.wav is enough or when the point is that something is missing; the loop tests
  // for this before it calls.
  std::function<void(const std::string& dir)> make;  // the files the case needs, in dir
  std::string input, output;                         // in dir
  const char* named;                                 // the file the message names: "input" or "output"
  const char* cause;                                 // part of the message
  ProgramOptions options = {};
  bool needsLock = false;  // output's folder locked
  // The rows below leave this at 1, the code for a file that cannot be used, as opposed to 2 for a
  // wrong command line.
  int exitCode = 1;
};

TEST_F(RecordingWaterfallErrorsTest, BadInputAndOutputAreRefusedInOneLineAndLeaveEverythingAsItWas) {
  // Gives back a function for Case::make that writes content under name. It captures by copy
  // because it is kept in the table and runs long after this call has returned.
  const auto bytes = [](const char* name, std::string content) {
    return [=](const std::string& d) { ASSERT_TRUE(WriteBytes(d + "/" + name, content)); };
  };
  const std::string random = "\x13\x98\xfe\x01\x55 random bytes, no sound \x7f\x80\x00\x01";
  // The cause is matched as a part of the message, so a row gives just the words that tell its
  // refusal from the others. A full disk is imitated by a limit on file size, hence the system's
  // text "File too large" in those two rows.
  const std::vector<Case> table = {
      {"a missing file", nullptr, "missing.wav", "out.bmp", "input", "no such file"},
      {"a folder", [](const std::string& d) { fs::create_directory(d + "/folder.wav"); }, "folder.wav", "out.bmp",
       "input", "is a folder"},
      {"random bytes", bytes("random.wav", random), "random.wav", "out.bmp", "input",
       "not a sound file that libsndfile reads: Format not recognised"},
      {"a header cut short", bytes("short.wav", WavHeader(8000, 1, 16, 2000).substr(0, 30)), "short.wav", "out.bmp",
       "input", "not a sound file that libsndfile reads"},
      {"no samples", bytes("empty.wav", WavHeader(8000, 1, 16, 0)), "empty.wav", "out.bmp", "input",
       "holds no samples"},
      {"a rate of 0", bytes("rate0.wav", WavHeader(0, 1, 16, 200) + std::string(200, '\0')), "rate0.wav", "out.bmp",
       "input", "no usable sample rate"},
      {"a rate above 768000", bytes("fast.wav", WavHeader(768001, 1, 16, 200) + std::string(200, '\0')), "fast.wav",
       "out.bmp", "input", "768001 Hz, is not one the analysis can use"},
      {"the image in a missing folder", nullptr, "good.wav", "nowhere/out.bmp", "output", "does not exist"},
      {"the image in a folder that takes no files", nullptr, "good.wav", "locked/out.bmp", "output",
       "cannot be written in", {}, true},
      {"the image a folder", [](const std::string& d) { fs::create_directory(d + "/out.bmp"); }, "good.wav", "out.bmp",
       "output", "is a folder"},
      {"the disk full", nullptr, "good.wav", "out.bmp", "output", "cannot be written: File too large",
       {.fileSizeLimit = 4096}},
      {"the disk full under a PNG", nullptr, "good.wav", "out.png", "output", "cannot be written: File too large",
       {.fileSizeLimit = 512}},
      {"a PNG in a missing folder", nullptr, "good.wav", "nowhere/out.png", "output", "does not exist"},
      {"a PNG a folder", [](const std::string& d) { fs::create_directory(d + "/out.png"); }, "good.wav", "out.png",
       "output", "is a folder"},
      {"the image the recording itself",
       [](const std::string& d) { fs::copy_file(d + "/good.wav", d + "/sound.bmp"); }, "sound.bmp", "sound.bmp",
       "output", "is the recording itself; writing the image would destroy it"},
      {"the image a link to the recording",
       [](const std::string& d) { fs::create_hard_link(d + "/good.wav", d + "/hard.bmp"); }, "good.wav", "hard.bmp",
       "output", "is the recording itself"},
      {"an image too large for BMP",
       [](const std::string& d) {
         // 8-bit mono, one row more than a BMP can hold; held as a hole.
         const std::uint32_t frames = (0xFFFFFFFFu - 54) / 3072 * 1024 + 1;
         // (4294967295 - 54) / 3072 is 1398101 rows that fit. Their 1431655424 samples plus one
         // start row 1398102, which would bring the image to 4294969398 bytes.
         ASSERT_TRUE(WriteBytes(d + "/huge.wav", WavHeader(48000, 1, 8, frames)));
         // At 8 bits mono a frame is one byte, so the file must be 44 + frames long to agree with
         // its header. Growing it writes no sample data, and the new part reads as zeros.
         fs::resize_file(d + "/huge.wav", 44 + frames);
       },
       "huge.wav", "out.bmp", "input", "above the BMP format's limit of 4294967295 bytes"},
  };
  std::vector<std::string> unlocked;  // cases whose folder could not be locked here
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    // Made before the folder is listed, so it belongs to the expected state in each case, not just
    // in the one that locks it.
    fs::create_directory(In("locked"));
    // An ASSERT inside make returns from make alone; the wrapper ends the test too, so the program
    // is not run on a half-prepared case.
    if (c.make) ASSERT_NO_FATAL_FAILURE(c.make(dir));
    // An image that was there before, wherever one can be.
    const bool hadImage = !fs::exists(In(c.output)) && fs::is_directory(fs::path(In(c.output)).parent_path());
    // hadImage is false where make has already put something at the output, such as the hard link
    // to good.wav: writing there would overwrite the recording itself. It is also false for
    // nowhere/out.bmp, whose folder is missing.
    if (hadImage) ASSERT_TRUE(WriteBytes(In(c.output), "the image before"));
    // Listed after the old image is in place, so that image is expected to be there afterwards as
    // well.
    const std::vector<std::string> before = FolderEntries(dir), beforeLocked = FolderEntries(In("locked"));
    const auto input = Stamp(In(c.input));
    std::optional<FolderLock> lock;
    if (c.needsLock) {
      // The old image goes before the lock is taken, so the refusal concerns making a new file in
      // the folder. This is also why the locked folder is expected to be empty later, whatever
      // beforeLocked holds.
      fs::remove(In(c.output));
      lock.emplace(In("locked"));
      if (!lock->Locked()) {
        // As root it takes chattr (e2fsprogs, which a build machine may
        // lack) and a file system that keeps the flag.
        unlocked.push_back(c.what);
        // Passes over the cleaning at the loop's end. What remains is the empty locked folder,
        // which create_directory accepts in the next round.
        continue;
      }
    }

    const ProgramRun run = RunProgram({"--waterfall", In(c.output), In(c.input)}, c.options);
    // Released before the checks and the cleaning, which have to list the folder and remove it.
    lock.reset();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::string& named = std::string(c.named) == "input" ? In(c.input) : In(c.output);
    // rfind from position 0 can match at the start alone, so this asks whether the message begins
    // with the program's name and the right file.
    EXPECT_EQ(run.err.rfind("ormelin: " + named + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    // Nothing written, nothing left behind, nothing changed.
    EXPECT_EQ(FolderEntries(dir), before);
    EXPECT_EQ(FolderEntries(In("locked")), c.needsLock ? std::vector<std::string>{} : beforeLocked);
    if (hadImage && c.output != c.input && !c.needsLock) EXPECT_EQ(Contents(In(c.output)), "the image before");
    // For the hard link, input and output are one file, so writing through the link would show up
    // here.
    EXPECT_EQ(Stamp(In(c.input)), input);
    // The next case starts afresh.
    for (const std::string& name : FolderEntries(dir))
      if (name != "good.wav") fs::remove_all(In(name));
  }
  // Reported after the loop so that one case that cannot be set up does not hide the others; a
  // failure recorded there still makes the test fail.
  if (!unlocked.empty())
    GTEST_SKIP() << "not run, as a folder cannot be made to take no files here: \"" << unlocked.front()
                 << "\" (the other cases ran)";
}

// A wrong command line: its one line, where the help is, exit 2; each
// option written either way.
TEST_F(RecordingWaterfallErrorsTest, BadOptionsSayWhatIsWrongInOneLineAndExit2) {
  const std::string out = In("out.bmp"), csv = In("out.csv"), good = In("good.wav");
  // Arguments, and the message without its "ormelin: " prefix and the closing help line, which the
  // loop adds. Built inside the test because some messages quote paths in the temporary folder.
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{"--waterfall", out, good, "--sensitivity", "0.05"}, "--sensitivity takes a number from 0.1 to 20 or auto, not '0.05'"},
      {{"--waterfall", out, good, "--sensitivity=0.05"}, "--sensitivity takes a number from 0.1 to 20 or auto, not '0.05'"},
      {{"--waterfall", out, good, "--sensitivity", "21"}, "--sensitivity takes a number from 0.1 to 20 or auto, not '21'"},
      {{"--waterfall", out, good, "--sensitivity", "x"}, "--sensitivity takes a number from 0.1 to 20 or auto, not 'x'"},
      {{"--waterfall", out, good, "--sensitivity="}, "--sensitivity takes a number from 0.1 to 20 or auto, not ''"},
      {{"--waterfall", out, good, "--threads", "0"}, "--threads takes a whole number from 1 to 1024, not '0'"},
      {{"--waterfall=" + out, good, "--threads=-1"}, "--threads takes a whole number from 1 to 1024, not '-1'"},
      {{"--waterfall", out}, "--waterfall needs the sound file to read"},
      {{"--waterfall=" + out}, "--waterfall needs the sound file to read"},
      {{"--waterfall=", good}, "--waterfall needs the name of the image to write"},
      {{"--waterfall", out, good, good}, "--waterfall reads one sound file, not 2 (a folder, DIR/, takes many)"},
      {{good, "--waterfall"}, "--waterfall needs a value"},
      {{"--waterfall", out, good, "--waterfall", out}, "--waterfall is given twice"},
      {{"--waterfall", out, good, "-platform", "xcb"}, "unknown option '-platform' with --waterfall"},
      {{"--waterfall", out, good, "--page", "0"}, "--page takes a number of seconds above 0 and up to 1000000000, not '0'"},
      {{"--waterfall", out, good, "--page=-3"}, "--page takes a number of seconds above 0 and up to 1000000000, not '-3'"},
      {{"--waterfall", out, good, "--page", "x"}, "--page takes a number of seconds above 0 and up to 1000000000, not 'x'"},
      {{"--waterfall", out, good, "--page", "inf"}, "--page takes a number of seconds above 0 and up to 1000000000, not 'inf'"},
      // Once cast to 32 bits after the checks: one page, or odd page sizes.
      {{"--waterfall", out, good, "--page", "1e11"}, "--page takes a number of seconds above 0 and up to 1000000000, not '1e11'"},
      {{"--waterfall", In("out.jpg"), good}, "--waterfall: '" + In("out.jpg") + "' names no kind of image (.bmp or .png), nor a folder (DIR/)"},
      {{"--waterfall=" + In("out"), good}, "--waterfall: '" + In("out") + "' names no kind of image (.bmp or .png), nor a folder (DIR/)"},
      {{"--waterfall", In("png/out"), good}, "--waterfall: '" + In("png/out") + "' names no kind of image (.bmp or .png), nor a folder (DIR/)"},
      // The CSVs, alone and beside the image.
      {{"--spectrum", csv}, "--spectrum needs the sound file to read"},
      {{"--spectrum", csv, "--peaks", In("p.csv")}, "--spectrum and --peaks need the sound file to read"},
      {{"--peaks=", good}, "--peaks needs the name of the CSV file to write"},
      {{"--peaks", csv, good, "--peaks", csv}, "--peaks is given twice"},
      {{"--spectrum", csv, "--peaks", csv, good}, "--spectrum and --peaks would both write " + csv},
      {{"--spectrum", csv, good, good}, "--spectrum reads one sound file, not 2 (a folder, DIR/, takes many)"},
      {{"--waterfall", out, "--spectrum", In("d/"), good},
       "a folder (DIR/) and a file cannot be written together: --spectrum " + In("d/")},
      {{"--spectrum", csv, good, "-platform", "xcb"}, "unknown option '-platform' with --spectrum"},
      {{"--spectrum", csv, good, "--from", "x"}, "--from takes a number of seconds from 0 up to 1000000000, not 'x'"},
      {{"--peaks", csv, good, "--to=-1"}, "--to takes a number of seconds from 0 up to 1000000000, not '-1'"},
      {{"--peaks", csv, good, "--from", "2", "--to", "1.5"}, "--to must lie after --from"},
      {{"--peaks", csv, good, "--page", "3"}, "--page is for the waterfall's image (--waterfall)"},
      {{"--spectrum", csv, good, "--sensitivity", "auto"}, "--sensitivity is for the waterfall's image (--waterfall)"},
  };
  for (const auto& [arguments, said] : table) {
    SCOPED_TRACE(said);
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.exitCode, 2);
    // Compared whole, unlike the causes above, so a changed word or an extra line fails.
    EXPECT_EQ(run.err, "ormelin: " + said + "\nTry 'ormelin --help' for more information.\n");
    // Shows that the command line was refused before an output was made, and lets the rows follow
    // one another without cleaning.
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"good.wav"});
  }
  // The ends of the range are the view's own; --name=value says the same
  // as --name value.
  for (const char* sensitivity : {"0.1", "20", "3.7"}) {
    SCOPED_TRACE(sensitivity);
    ASSERT_EQ(RunProgram({"--waterfall", out, good, "--sensitivity", sensitivity, "--threads", "2"}).exitCode, 0);
    const std::string spaced = Contents(out);
    // Without this, a second run that wrote nothing would be compared with the first run's own
    // file and pass.
    fs::remove(out);
    ASSERT_EQ(RunProgram({"--waterfall=" + out, good, std::string("--sensitivity=") + sensitivity, "--threads=2"})
                  .exitCode,
              0);
    EXPECT_EQ(Contents(out), spaced);
    fs::remove(out);
  }
  // The loop above would also pass if the option were ignored, since both spellings would then
  // give the same image. The two ends of the range must therefore give different bytes.
  ASSERT_EQ(RunProgram({"--waterfall", out, good, "--sensitivity", "20"}).exitCode, 0);
  const std::string most = Contents(out);
  fs::remove(out);
  ASSERT_EQ(RunProgram({"--waterfall", out, good, "--sensitivity", "0.1"}).exitCode, 0);
  EXPECT_NE(Contents(out), most) << "the sensitivity changed nothing";
}
}  // namespace
