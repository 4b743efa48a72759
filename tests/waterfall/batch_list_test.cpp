// A batch's list and share of the inputs: the shares cover every input
// exactly once and are even in their sizes; the list read by newlines or
// NULs; --shard from a Slurm array task's environment; resuming, which
// passes over only files whose every output is there and newer; the usage
// errors of it all.
#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>

#include "batch_list.h"
#include "program_run.h"
#include "sound_files.h"
#include "temp_folder.h"

namespace {
namespace fs = std::filesystem;

// ShareOf takes the sizes and {k, n} with k from 1, and gives indexes into sizes. Counting each
// index in seen and adding its size to load shows both the cover and the balance.
TEST(BatchShares, EveryInputFallsInExactlyOneShareAndTheSharesAreEvenInSize) {
  std::mt19937 random(3);
  for (std::size_t inputs = 0; inputs <= 50; ++inputs) {
    // Mixed lengths: short and long files, some of the same size, some empty.
    std::vector<std::uint64_t> sizes(inputs);
    // About a quarter of the files are empty, a quarter are 1000000 and half are below 90000; the
    // fixed seed gives the same sizes on every run.
    for (std::uint64_t& size : sizes) size = random() % 4 == 0 ? 0 : (random() % 3 == 0 ? 1000000 : random() % 90000);
    // With fewer inputs than n, some shares have to be empty. With no inputs all are: largest is 0
    // and every load has to be 0.
    for (unsigned n = 1; n <= 7; ++n) {
      SCOPED_TRACE(std::to_string(inputs) + " inputs in " + std::to_string(n) + " shares");
      std::vector<int> seen(inputs);
      std::vector<std::uint64_t> load(n);
      for (unsigned k = 1; k <= n; ++k) {
        const std::vector<std::size_t> share = ShareOf(sizes, {k, n});
        EXPECT_TRUE(std::is_sorted(share.begin(), share.end())) << "not in the list's order";
        EXPECT_EQ(ShareOf(sizes, {k, n}), share) << "not the same share twice";
        for (const std::size_t i : share) ++seen[i], load[k - 1] += sizes[i];
      }
      EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int times) { return times == 1; }));
      // No share holds more than the least one and the largest file.
      const std::uint64_t largest = inputs ? *std::max_element(sizes.begin(), sizes.end()) : 0;
      // One file of 1000000 in two shares loads them 1000000 and 0, which still passes: 1000000 <=
      // 0 + 1000000. A file is not split, so no sharing could do better there.
      EXPECT_LE(*std::max_element(load.begin(), load.end()), *std::min_element(load.begin(), load.end()) + largest);
    }
  }
  // Ten files of the same size in three shares: 4, 3 and 3, not 10, 0, 0.
  const std::vector<std::uint64_t> same(10, 5000);
  // The three sizes are packed as digits: 4 + 3 * 10 + 3 * 100 = 334. A split of 3, 4 and 3 would
  // give 343, so the test also fixes that the first share takes the extra file.
  EXPECT_EQ(ShareOf(same, {1, 3}).size() + ShareOf(same, {2, 3}).size() * 10 + ShareOf(same, {3, 3}).size() * 100, 334u);
}

class BatchListTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Made()); }
  std::string In(const std::string& name) const { return folder.In(name); }
  TempFolder folder{"list"};
};

TEST_F(BatchListTest, AListIsReadByLinesOrByNulsAndAnEmptyLineIsNoPath) {
  struct Case {
    const char* what;
    std::string bytes;
    bool null;
    std::vector<std::string> paths;
  };
  // The strings with NULs are given their lengths, since a plain literal would end at its first
  // NUL: 7 + 1 + 5 + 2 = 15 bytes, and 5 + 1 + 5 = 11.
  const std::vector<Case> table = {
      {"lines", "a.wav\nb c.flac\n", false, {"a.wav", "b c.flac"}},
      {"an empty line, no newline at the end", "a.wav\n\n\nčíž.ogg", false, {"a.wav", "číž.ogg"}},
      {"NULs, a newline in a name", std::string("a\nb.wav\0c.wav\0\0", 15), true, {"a\nb.wav", "c.wav"}},
      {"NULs, none at the end", std::string("x.wav\0y.wav", 11), true, {"x.wav", "y.wav"}},
      {"nothing", "", false, {}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    // The stream is a temporary, closed at the end of this statement, so the whole list is written
    // out before it is read.
    std::ofstream(In("list"), std::ios::binary) << c.bytes;
    // A path already there has to stay in front: reading a list appends to the paths and does not
    // replace them.
    std::vector<std::string> paths = {"given.wav"}, expected = {"given.wav"};
    expected.insert(expected.end(), c.paths.begin(), c.paths.end());
    std::string error;
    // The empty list succeeds here too; that it names no file is an error of the program's run,
    // tested further down.
    ASSERT_TRUE(ReadFileList(In("list"), c.null, paths, error)) << error;
    EXPECT_EQ(paths, expected);
  }
  std::vector<std::string> paths;
  std::string error;
  EXPECT_FALSE(ReadFileList(In("missing"), false, paths, error));
  EXPECT_EQ(error, "--files-from: " + In("missing") + ": No such file or directory");
}

TEST(BatchShard, KOfNOrASlurmArrayTasksShare) {
  struct Case {
    std::string text;
    std::vector<std::string> environment;
    std::optional<std::pair<unsigned, unsigned>> shard;
    std::string error;
  };
  const std::string noTask =
      "--shard auto needs a Slurm array task (SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT "
      "are not all set)";
  // For auto the expected K is (ID - MIN) / STEP + 1, with a step of 1 where none is set: 7 from 4
  // gives 4, and 5 from 1 in steps of 4 gives 2. A task ID of 9 from 0 gives 10, beyond the 4
  // shares, and is refused.
  const std::vector<Case> table = {
      {"1/1", {}, std::pair{1u, 1u}, ""},
      {"3/7", {}, std::pair{3u, 7u}, ""},
      {"0/4", {}, {}, "--shard: share 0 of 4 is none (1 <= K <= N)"},
      {"5/4", {}, {}, "--shard: share 5 of 4 is none (1 <= K <= N)"},
      {"1/0", {}, {}, "--shard: share 1 of 0 is none (1 <= K <= N)"},
      {"2", {}, {}, "--shard takes K/N (the K-th of N shares, 1 <= K <= N) or auto, not '2'"},
      {"a/b", {}, {}, "--shard takes K/N (the K-th of N shares, 1 <= K <= N) or auto, not 'a/b'"},
      {"-1/3", {}, {}, "--shard takes K/N (the K-th of N shares, 1 <= K <= N) or auto, not '-1/3'"},
      {"auto", {"SLURM_ARRAY_TASK_ID=0", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_COUNT=4"}, std::pair{1u, 4u}, ""},
      {"auto", {"SLURM_ARRAY_TASK_ID=7", "SLURM_ARRAY_TASK_MIN=4", "SLURM_ARRAY_TASK_COUNT=4"}, std::pair{4u, 4u}, ""},
      // --array=1-9:4: tasks 1, 5 and 9.
      {"auto", {"SLURM_ARRAY_TASK_ID=5", "SLURM_ARRAY_TASK_MIN=1", "SLURM_ARRAY_TASK_COUNT=3", "SLURM_ARRAY_TASK_STEP=4"},
       std::pair{2u, 3u}, ""},
      {"auto", {}, {}, noTask},
      {"auto", {"SLURM_ARRAY_TASK_ID=2", "SLURM_ARRAY_TASK_COUNT=4"}, {}, noTask},
      {"auto", {"SLURM_ARRAY_TASK_ID=9", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_COUNT=4"}, {},
       "--shard: share 10 of 4 is none (1 <= K <= N)"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.text + (c.environment.empty() ? "" : " with " + c.environment.front()));
    std::vector<std::string> strings = c.environment;
    std::vector<char*> environment;
    // The pointers lead into strings, a copy that can be written to and has to stay unchanged
    // until ReadShard is done. The null pointer after them ends the list, as in environ.
    for (std::string& s : strings) environment.push_back(s.data());
    environment.push_back(nullptr);
    std::string error;
    const std::optional<Shard> shard = ReadShard(c.text, environment.data(), error);
    ASSERT_EQ(shard.has_value(), c.shard.has_value()) << error;
    if (shard) EXPECT_EQ(std::pair(shard->k, shard->n), *c.shard);
    EXPECT_EQ(error, c.error);
  }
}

class BatchResumeTest : public BatchListTest {
 protected:
  void Sound(const std::string& name, std::uint32_t seed) {
    // 20480 frames at 8000 Hz last 2.56 s, enough for the paged run to reach a third page.
    ASSERT_TRUE(WriteSound(In(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(20 * 1024, seed)));
  }
  // Sets a file's time of change, in seconds from now.
  void Age(const std::string& name, int seconds) {
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(In(name), now + std::chrono::seconds(seconds));
  }
};

// --skip-existing passes over a file only when every one of its outputs is
// there and newer than it; a hidden file left on the way counts for nothing.
TEST_F(BatchResumeTest, OnlyFilesWhoseEveryOutputIsThereAndNewerArePassedOver) {
  fs::create_directory(In("in"));
  fs::create_directory(In("out"));
  for (const char* name : {"in/done.wav", "in/older.wav", "in/missing.wav", "in/leftover.wav", "in/half.wav"}) {
    // name[3] is the first letter after in/, different for all five, so each recording gets its
    // own noise. The wrapper is needed because a fatal failure inside Sound returns from Sound
    // alone.
    ASSERT_NO_FATAL_FAILURE(Sound(name, name[3]));
    // Dated 100 s back, so outputs written now are newer even where file times are coarse.
    Age(name, -100);
  }
  const std::vector<std::string> arguments = {"--waterfall",    In("out/"),          "--spectrum",       In("out/"),
                                              "--skip-existing", In("in/done.wav"),   In("in/older.wav"), In("in/missing.wav"),
                                              In("in/leftover.wav"), In("in/half.wav")};
  const ProgramRun first = RunProgram(arguments);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // The count is of recordings: five with two outputs each come to 5, not 10.
  EXPECT_EQ(first.err, "ormelin: 5 images and spectra written, 0 already done, 0 failed\n");
  const std::string doneImage = Contents(In("out/done.png"));
  // Each kind of not done: an output older than its recording, one missing,
  // one whose place a hidden file on the way holds, an image without its CSV.
  Age("out/older.png", -200);
  fs::remove(In("out/missing.png"));
  fs::rename(In("out/leftover.png"), In("out/.leftover.png.Ab12Cd"));
  fs::remove(In("out/half.spectrum.csv"));
  // Written now, so newer than its recording: done.wav has to be passed over by existence and
  // time, whatever the file holds. The text would be lost if the spectrum were made again.
  ASSERT_TRUE(WriteBytes(In("out/done.spectrum.csv"), "kept: not made again"));
  const ProgramRun again = RunProgram(arguments);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "ormelin: 4 images and spectra written, 1 already done, 0 failed\n");
  EXPECT_EQ(Contents(In("out/done.spectrum.csv")), "kept: not made again");
  EXPECT_EQ(Contents(In("out/done.png")), doneImage);
  for (const char* name : {"older", "missing", "leftover", "half"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(In("out/" + std::string(name) + ".png")));
    EXPECT_TRUE(fs::exists(In("out/" + std::string(name) + ".spectrum.csv")));
  }
  // Without the option, everything is made again.
  const ProgramRun all = RunProgram({"--spectrum", In("out/"), In("in/done.wav")});
  EXPECT_EQ(all.err, "ormelin: 1 spectrum written to " + In("out") + "\n");
  EXPECT_NE(Contents(In("out/done.spectrum.csv")), "kept: not made again");

  // Pages: passed over only with every page there.
  const std::vector<std::string> paged = {"--waterfall", In("out/"), "--page", "1", "--skip-existing", In("in/done.wav")};
  ASSERT_EQ(RunProgram(paged).exitCode, 0);
  EXPECT_TRUE(fs::exists(In("out/done-0003.png")));
  // All pages of the recording together count as 1 already done; losing one page makes the whole
  // recording count as not done.
  EXPECT_EQ(RunProgram(paged).err, "ormelin: 0 images written, 1 already done, 0 failed\n");
  fs::remove(In("out/done-0003.png"));
  EXPECT_EQ(RunProgram(paged).err, "ormelin: 1 image written, 0 already done, 0 failed\n");
  // A file that fails counts so, and the exit says so.
  ASSERT_TRUE(WriteBytes(In("in/bad.wav"), "no sound"));
  // done.wav has no peak track yet, so it is written even though bad.wav, named before it, fails.
  const ProgramRun bad = RunProgram({"--peaks", In("out/"), "--skip-existing", In("in/bad.wav"), In("in/done.wav")});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.ends_with("ormelin: 1 peak track written, 0 already done, 1 failed\n")) << bad.err;
}

// Shards of a list read from a file: together they make every output once.
TEST_F(BatchListTest, TheSharesOfAListMakeEveryOutputOnce) {
  fs::create_directory(In("out"));
  std::string list;
  for (int i = 0; i < 9; ++i) {
    const std::string name = In("f " + std::to_string(i) + ".wav");
    // Lengths run 1, 2, 3, 4, 1, 2, 3, 4, 1 times 4096 frames: 21 units, or 7 a share. An even
    // split can be 4 + 3, 4 + 3 and 2 + 2 + 1 + 1 + 1, so a share of just two files is still a
    // fair one.
    ASSERT_TRUE(WriteSound(name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise((1 + i % 4) * 4096, i)));
    list += name + '\0';
  }
  ASSERT_TRUE(WriteBytes(In("list"), list));
  std::size_t made = 0;
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    SCOPED_TRACE(shard);
    const ProgramRun run = RunProgram({"--peaks", In("out/"), "--files-from", In("list"), "--null", "--shard", shard});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::size_t now = FolderEntries(In("out")).size();
    EXPECT_GE(now - made, 2u) << "an uneven share: " << run.err;
    made = now;
  }
  EXPECT_EQ(made, 9u);
}

TEST_F(BatchListTest, TheUsageErrorsSayWhatIsWrongInOneLineAndExit2) {
  fs::create_directory(In("out"));
  ASSERT_TRUE(WriteBytes(In("empty"), "\n\n"));
  ASSERT_TRUE(WriteSound(In("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, SteadyNoise(2048, 1)));
  const std::string out = In("out/");
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{"--waterfall", out, "--files-from", In("missing")}, "--files-from: " + In("missing") + ": No such file or directory"},
      {{"--waterfall", out, "--files-from", In("out")}, "--files-from: " + In("out") + ": Is a directory"},
      {{"--waterfall", out, "--files-from", In("empty")}, "--files-from: " + In("empty") + " names no file"},
      {{"--waterfall", out, "--files-from="}, "--files-from needs a file that lists the sound files, or - for standard input"},
      {{"--waterfall", out, "--null", In("a.wav")}, "--null is for the list of --files-from"},
      {{"--waterfall", In("x.png"), In("a.wav"), "--shard", "1/2"}, "--shard is for a folder of outputs (DIR/ and many files)"},
      {{"--peaks", In("x.csv"), In("a.wav"), "--skip-existing"}, "--skip-existing is for a folder of outputs (DIR/ and many files)"},
      {{"--waterfall", out, In("a.wav"), "--shard", "3/2"}, "--shard: share 3 of 2 is none (1 <= K <= N)"},
  };
  for (const auto& [arguments, said] : table) {
    SCOPED_TRACE(said);
    const ProgramRun run = RunProgram(arguments);
    // 2 is for a wrong command line, unlike the 1 of a run in which a file failed.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "ormelin: " + said + "\nTry 'ormelin --help' for more information.\n");
    // Nothing may be written before the arguments are refused, so out stays empty through all the
    // rows.
    EXPECT_TRUE(FolderEntries(In("out")).empty());
  }
}
}  // namespace
