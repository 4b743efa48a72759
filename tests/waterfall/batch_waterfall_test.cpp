// ormelin --waterfall DIR/ FILE...: an image for each file, the same as its
// own export makes; a bad file named and passed over, with the summary and
// exit status 1; names that collide, an image that would replace a file, a
// folder missing or locked; an ending signal that leaves nothing half made
// and reaches only the workers still running.
#include <sndfile.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "folder_lock.h"
#include "program_run.h"
#include "sound_files.h"
#include "temp_folder.h"

namespace {
namespace fs = std::filesystem;


class BatchWaterfallTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    fs::create_directory(In("in"));
    fs::create_directory(In("out"));
  }
  std::string In(const std::string& name) const { return folder.In(name); }
  // A short recording of its own noise.
  void Sound(const std::string& name, int rate, std::uint32_t seed, int blocks = 20) {
    ASSERT_TRUE(WriteSound(In(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, SteadyNoise(blocks * 1024, seed)));
  }
  TempFolder folder{"batch"};
};

TEST_F(BatchWaterfallTest, AnImageForEachFileAsItsOwnExportMakesItAndABadFilePassedOver) {
  ASSERT_NO_FATAL_FAILURE(Sound("in/a.wav", 8000, 1));
  ASSERT_NO_FATAL_FAILURE(Sound("in/b.flac.wav", 22050, 2));
  ASSERT_TRUE(WriteBytes(In("in/bad.wav"), "no sound in here"));
  ASSERT_NO_FATAL_FAILURE(Sound("in/c.wav", 48000, 3));
  const std::vector<std::string> files = {In("in/a.wav"), In("in/b.flac.wav"), In("in/bad.wav"), In("in/c.wav")};
  for (const char* format : {"png", "bmp"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> arguments = {"--waterfall", In("out/"), "--format", format, "--sensitivity", "5"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ormelin: " + In("in/bad.wav") +
                           ": not a sound file that libsndfile reads: Format not recognised.\n"
                           "ormelin: 3 of 4 images written to " + In("out") + "; 1 failed: " + In("in/bad.wav") + "\n");
    const std::string extension = std::string(".") + format;
    for (const char* name : {"a", "b.flac", "c"}) {
      SCOPED_TRACE(name);
      const std::string single = In(std::string("single") + extension);
      ASSERT_EQ(RunProgram({"--waterfall", single, In(std::string("in/") + name + ".wav"), "--sensitivity", "5"}).exitCode, 0);
      EXPECT_TRUE(Contents(In(std::string("out/") + name + extension)) == Contents(single));
      fs::remove(single);
    }
    EXPECT_EQ(FolderEntries(In("out")).size(), 3u) << "more than the three images";
    for (const std::string& name : FolderEntries(In("out"))) fs::remove(In("out/" + name));
  }
  // All well: the summary alone, exit 0.
  const ProgramRun good = RunProgram({"--waterfall=" + In("out/"), In("in/a.wav"), In("in/c.wav")});
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.err, "ormelin: 2 images written to " + In("out") + "\n");
  EXPECT_EQ(FolderEntries(In("out")), (std::vector<std::string>{"a.png", "c.png"}));
}

TEST_F(BatchWaterfallTest, ABatchThatCannotBeWrittenIsRefusedBeforeAnythingIs) {
  ASSERT_NO_FATAL_FAILURE(Sound("in/x.wav", 8000, 1));
  fs::create_directory(In("other"));
  ASSERT_NO_FATAL_FAILURE(Sound("other/x.flac", 8000, 2));
  ASSERT_NO_FATAL_FAILURE(Sound("out/y.bmp", 8000, 3));  // a recording with an image's name
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::string said;
  } cases[] = {
      {"two files, one name", {"--waterfall", In("out/"), In("in/x.wav"), In("other/x.flac")}, 2,
       "ormelin: '" + In("in/x.wav") + "' and '" + In("other/x.flac") + "' would both be written to " +
           In("out/x.png") + "; nothing was written\n"},
      {"an image over a file", {"--waterfall", In("out/"), "--format=bmp", In("in/x.wav"), In("out/y.bmp")}, 2,
       "ormelin: " + In("out/y.bmp") + " would replace the recording '" + In("out/y.bmp") + "'; nothing was written\n"},
      {"a missing folder", {"--waterfall", In("none/"), In("in/x.wav")}, 1,
       "ormelin: " + In("none/") + ": no such folder\n"},
      {"a file for a folder", {"--waterfall", In("in/x.wav/"), In("in/x.wav")}, 1,
       "ormelin: " + In("in/x.wav/") + ": not a folder\n"},
      {"no files", {"--waterfall", In("out/")}, 2,
       "ormelin: --waterfall needs the sound files to read\nTry 'ormelin --help' for more information.\n"},
      {"--format with one image", {"--waterfall", In("one.png"), "--format", "bmp", In("in/x.wav")}, 2,
       "ormelin: --format is for a folder of images (--waterfall DIR/ FILE...)\n"
       "Try 'ormelin --help' for more information.\n"},
      {"an unknown format", {"--waterfall", In("out/"), "--format", "gif", In("in/x.wav")}, 2,
       "ormelin: --format takes png or bmp, not 'gif'\nTry 'ormelin --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(FolderEntries(In("out")), std::vector<std::string>{"y.bmp"});
  }

  // A folder that takes no files: each file fails, and says so.
  fs::create_directory(In("locked"));
  FolderLock lock(In("locked"));
  if (!lock.Locked()) GTEST_SKIP() << "a folder cannot be made to take no files here (the other cases ran)";
  const ProgramRun run = RunProgram({"--waterfall", In("locked/"), In("in/x.wav"), In("out/y.bmp")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ormelin: " + In("locked/x.png") + ": cannot be written in " + In("locked")),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(run.err.ends_with("ormelin: 0 of 2 images written to " + In("locked") + "; 2 failed: " +
                                In("in/x.wav") + ", ...\n"))
      << run.err;
  EXPECT_TRUE(FolderEntries(In("locked")).empty());
}

// Ended by a signal while it works, whenever it comes: every image in the
// folder is whole (each opens as its own export makes it), and nothing else
// is there.
TEST_F(BatchWaterfallTest, ASignalLeavesOnlyWholeImages) {
  std::vector<std::string> arguments = {"--waterfall", In("out/"), "--threads", "2"};
  for (int i = 0; i < 6; ++i) {
    ASSERT_NO_FATAL_FAILURE(Sound("in/f" + std::to_string(i) + ".wav", 48000, i, 2000));
    arguments.push_back(In("in/f" + std::to_string(i) + ".wav"));
  }
  ASSERT_EQ(RunProgram({"--waterfall", In("whole.png"), In("in/f0.wav"), "--threads", "1"}).exitCode, 0);
  const std::string whole = Contents(In("whole.png"));
  const pid_t pid = StartProgram(arguments);
  // Until the first image is in place, or the run is over.
  for (int i = 0; i < 3000 && FolderEntries(In("out")).empty() && waitpid(pid, nullptr, WNOHANG | WNOWAIT) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, SIGTERM);
  const ProgramRun run = WaitProgram(pid);
  EXPECT_TRUE(run.signal == SIGTERM || run.exitCode == 0) << run.exitCode << ", signal " << run.signal;
  for (const std::string& name : FolderEntries(In("out"))) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(name.starts_with("f") && name.ends_with(".png")) << "left behind";
    // Each file's noise is its own, with the same length: f0's is known.
    if (name == "f0.png") EXPECT_TRUE(Contents(In("out/" + name)) == whole);
    else EXPECT_EQ(Contents(In("out/" + name)).size() > 1000, true);
  }
}

// An ending signal after a worker has ended goes only to the workers still
// running: the process id of one that has been reaped may by then be any
// other process's (any at all, run as root). One worker is held at the
// long file's open while the other makes the short file's image and ends;
// the preloaded library writes down each kill and each reaping.
TEST_F(BatchWaterfallTest, AnEndingSignalReachesOnlyTheWorkersStillRunning) {
  ASSERT_NO_FATAL_FAILURE(Sound("in/short.wav", 8000, 1));
  ASSERT_NO_FATAL_FAILURE(Sound("in/long.wav", 8000, 2));
  const std::string log = In("signals.log");
  const pid_t pid = StartProgram({"--waterfall", In("out/"), "--threads", "2", In("in/short.wav"), In("in/long.wav")},
                                 {"PATH=/usr/bin:/bin", "LD_PRELOAD=" ORMELIN_HOLD_LIBRARY,
                                  "ASAN_OPTIONS=verify_asan_link_order=0", "ORMELIN_TEST_HOLD_OPENING=long.wav",
                                  "ORMELIN_TEST_SIGNAL_LOG=" + log});
  ASSERT_GT(pid, 0);
  // The held worker, and the other reaped.
  pid_t held = 0;
  bool reaped = false;
  for (int i = 0; i < 3000 && !(held && reaped); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::istringstream lines(Contents(log));
    std::string what;
    for (pid_t id; lines >> what >> id;) {
      if (what == "held") held = id;
      if (what == "reaped" && id != held) reaped = true;
    }
  }
  kill(pid, SIGTERM);
  if (held) kill(held, SIGCONT);
  const ProgramRun run = WaitProgram(pid);
  ASSERT_TRUE(held && reaped) << "the workers did not come to their places:\n" << Contents(log);
  EXPECT_EQ(run.signal, SIGTERM);
  std::istringstream lines(Contents(log));
  std::map<pid_t, bool> gone;  // reaped before
  std::string what;
  for (pid_t id; lines >> what >> id;) {
    if (what == "reaped") gone[id] = true;
    if (what == "kill" && id != pid) EXPECT_FALSE(gone[id]) << "signalled " << id << " after it was reaped";
  }
  EXPECT_TRUE(fs::exists(In("out/short.png")));
  EXPECT_FALSE(fs::exists(In("out/long.png")));
}
}  // namespace
