// The recorder at its edges, on files made here: what a hard stop leaves of
// each kind, a full disk (a file size limit, and a small file system of its
// own where the test may mount one), a flush or close that fails, a file
// that gets no block, and a rate that a kind cannot hold.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "block_recorder.h"
#include "close_fault.h"
#include "recorded_files.h"
#include "sound_encoder.h"
#include "sound_file_writer.h"
#include "temp_folder.h"

namespace {
namespace fs = std::filesystem;
using namespace recorded;
using Clock = std::chrono::steady_clock;

const char* const kKinds[] = {"flac", "wav", "ogg", "aiff", "w64", "caf"};

enum class Input { kQuiet, kNoise };

// Full-scale white noise that is the same on every run.
std::int16_t NoiseSample(std::uint64_t k) {
  std::uint64_t x = (k + 1) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return static_cast<std::int16_t>(x);
}
std::vector<std::int16_t> InputBlock(Input input, std::uint64_t n) {
  std::vector<std::int16_t> block(kBlock, 0);
  if (input == Input::kNoise)
    for (std::size_t i = 0; i < kBlock; ++i) block[i] = NoiseSample(n * kBlock + i);
  return block;
}

// Runs body in a child process of its own and gives back what it wrote to
// the descriptor it is handed (the child ends when body returns).
struct Child {
  pid_t pid = -1;
  int output = -1;
};
Child Fork(const std::function<void(int)>& body) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    body(ends[1]);
    _exit(0);
  }
  close(ends[1]);
  return {pid, ends[0]};
}
std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  return text;
}
void Write(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The recordings a hard stop is tried on: each kind, quiet and noisy, and
// one that gets no block before it.
struct HardStop {
  std::string kind;
  Input input;
  bool anyBlock;
  std::string Name() const {
    return std::string(anyBlock ? (input == Input::kQuiet ? "quiet" : "noise") : "no-block") + "." + kind;
  }
};

// SIGKILL a set time after the first block: every kind opens, decodes
// without an error and holds all but at most the last second of what was
// handed over (on a quiet input, Ogg's pages once held seconds back), and
// a file killed before its first block opens as a file of no samples.
// ORMELIN_HARD_STOP_SECONDS and ORMELIN_HARD_STOP_RATE try it longer, or
// at another rate, and print what each file held.
TEST(RecordingEdges, AHardStopLeavesEveryKindWholeButAtMostItsLastSecond) {
  TempFolder folder("hard-stop");
  ASSERT_TRUE(folder.Made());
  const char* seconds = std::getenv("ORMELIN_HARD_STOP_SECONDS");
  const char* rateText = std::getenv("ORMELIN_HARD_STOP_RATE");
  const auto runFor = std::chrono::milliseconds(seconds ? std::atoi(seconds) * 1000 : 2500);
  const std::uint32_t rate = rateText ? static_cast<std::uint32_t>(std::atoi(rateText)) : 6000;
  std::vector<HardStop> cases;
  for (const char* kind : kKinds)
    for (const HardStop& stop : {HardStop{kind, Input::kQuiet, true}, HardStop{kind, Input::kNoise, true},
                                HardStop{kind, Input::kQuiet, false}})
      cases.push_back(stop);
  // Each child reports every block it has handed over; they all run at once.
  std::vector<Child> children;
  for (const HardStop& stop : cases) {
    const std::string path = folder.In(stop.Name());
    children.push_back(Fork([&](int report) {
      std::string error;
      std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(path, rate, error);
      if (!recorder) return Write(report, "x");
      const auto period = std::chrono::nanoseconds(1'000'000'000ll * kBlock / rate);
      auto next = Clock::now();
      for (std::uint64_t n = 0;; ++n) {
        if (stop.anyBlock) recorder->Take(InputBlock(stop.input, n).data(), rate);
        Write(report, ".");  // one a block
        std::this_thread::sleep_until(next += period);
      }
    }));
  }
  std::vector<std::size_t> taken(cases.size());
  std::vector<Clock::time_point> first(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    char mark = 0;
    ASSERT_EQ(read(children[i].output, &mark, 1), 1);
    ASSERT_EQ(mark, '.') << cases[i].Name() << ": the recording did not start";
    first[i] = Clock::now();
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::this_thread::sleep_until(first[i] + runFor);
    kill(children[i].pid, SIGKILL);
    waitpid(children[i].pid, nullptr, 0);
    taken[i] = 1 + ReadAll(children[i].output).size();
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const HardStop& stop = cases[i];
    SCOPED_TRACE(stop.Name());
    const ReadBack back = Read(folder.In(stop.Name()));
    ASSERT_TRUE(back.opened) << back.error;
    EXPECT_EQ(back.error, "");
    const std::size_t handed = stop.anyBlock ? taken[i] * kBlock : 0;
    if (seconds || rateText)
      std::printf("%-14s recorded %6.2f s, a reader gets %6.2f s%s\n", stop.Name().c_str(),
                  static_cast<double>(handed) / rate, static_cast<double>(back.samples.size()) / rate,
                  back.error.empty() ? "" : (", " + back.error).c_str());
    EXPECT_LE(back.samples.size(), handed);
    EXPECT_GE(back.samples.size() + rate, handed) << "more than a second lost";
    if (stop.kind == "ogg" || !stop.anyBlock) continue;  // Vorbis is lossy
    for (std::size_t k = 0; k < back.samples.size(); ++k)
      ASSERT_EQ(back.samples[k], InputBlock(stop.input, k / kBlock)[k % kBlock]) << "sample " << k;
  }
}

// What stands for a full disk: a process's file size limit, or a file
// system of 512 KiB mounted for the test (as root, in a mount namespace of
// the child's own, gone with it).
enum class Limit { kFileSize, kSmallFileSystem };

// In a child: records noise at 48000 until the writing stops, then reads
// the file back. It reports what it finds wrong, one line each, or "skip:
// why" where the limit cannot be made here.
Child FillTheDisk(const std::string& folder, const std::string& kind, Limit limit) {
  return Fork([&](int report) {
    if (limit == Limit::kSmallFileSystem) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=512k") != 0)
        return Write(report, std::string("skip: no file system of our own can be mounted here: ") + std::strerror(errno));
    } else {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit halfAMebibyte{1 << 19, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &halfAMebibyte);
    }
    const std::string path = folder + "/full." + kind;
    std::string error, found;
    std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(path, 48000, error);
    if (!recorder) return Write(report, "not started: " + error + "\n");
    // 8 MiB of samples (more than even Vorbis makes 512 KiB of), 256
    // blocks at a time, each lot written before the next.
    for (std::uint64_t n = 0; n < 4096 && recorder->Now().error.empty(); n += 256) {
      for (std::uint64_t b = n; b < n + 256; ++b) recorder->Take(InputBlock(Input::kNoise, b).data(), 48000);
      while (recorder->Now().frames < (n + 256) * kBlock && recorder->Now().error.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const BlockRecorder::Status end = recorder->Finish();
    const ReadBack back = Read(path);
    const char* cause = limit == Limit::kFileSize ? "File too large" : "No space left on device";
    if (end.error != path + ": cannot be written: " + cause) found += "the error: '" + end.error + "'\n";
    if (end.frames == 0) found += "nothing was written\n";
    if (!back.opened || !back.error.empty()) found += "reading it: " + back.error + "\n";
    if (back.samples.size() != end.frames)
      found += "counted " + std::to_string(end.frames) + ", a reader gets " + std::to_string(back.samples.size()) + "\n";
    if (kind != "ogg" && back.headerFrames != static_cast<std::int64_t>(end.frames))
      found += "its header says " + std::to_string(back.headerFrames) + "\n";
    for (std::size_t k = 0; kind != "ogg" && k < back.samples.size(); ++k)
      if (back.samples[k] != NoiseSample(k)) {
        found += "sample " + std::to_string(k) + " differs\n";
        break;
      }
    Write(report, found);
  });
}

std::string Findings(const Child& child) {
  std::string found = ReadAll(child.output);
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) found += "the child ended with status " + std::to_string(status);
  return found;
}

// Every kind ends whole on a full disk: it decodes to its last frame
// without an error, its header's length is right, and the count is what a
// reader gets (FLAC once ended with a frame cut short and a header of no
// length, and counted what the encoder had been handed).
TEST(RecordingEdges, AFullDiskLeavesEveryKindWholeAndCountedRight) {
  struct Case {
    std::string name;
    std::unique_ptr<TempFolder> folder;
    Child child;
  };
  std::vector<Case> cases;  // all at once
  for (const Limit limit : {Limit::kFileSize, Limit::kSmallFileSystem})
    for (const char* kind : kKinds) {
      auto folder = std::make_unique<TempFolder>("full-disk");
      ASSERT_TRUE(folder->Made());
      const Child child = FillTheDisk(folder->Path(), kind, limit);
      cases.push_back({std::string(kind) + (limit == Limit::kFileSize ? ", a file size limit" : ", a small file system"),
                       std::move(folder), child});
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string found = Findings(c.child);
    if (found.rfind("skip: ", 0) == 0)
      std::printf("%s: %s\n", c.name.c_str(), found.c_str());
    else
      EXPECT_EQ(found, "");
  }
}

// Where the sound is lost only at the flush or the close (a network file
// system, a quota), the recording says so instead of ending as if whole.
TEST(RecordingEdges, AFlushOrACloseThatFailsIsReported) {
  const struct {
    const char* what;
    void (*fault)(const std::string&, int);
  } faults[] = {{"close", FailNextCloseOf}, {"fsync", FailNextFsyncOf}};
  for (const auto& fault : faults)
    for (const char* kind : kKinds) {
      SCOPED_TRACE(std::string(kind) + ", " + fault.what);
      TempFolder folder("close-fails");
      ASSERT_TRUE(folder.Made());
      const std::string path = folder.In(std::string("take.") + kind);
      std::string error;
      std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(path, 8000, error);
      ASSERT_TRUE(recorder) << error;
      for (std::uint64_t n = 0; n < 10; ++n) recorder->Take(CountingBlock(n).data(), 8000);
      while (recorder->Now().frames < 10 * kBlock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      fault.fault(path, EDQUOT);
      EXPECT_EQ(recorder->Finish().error, path + ": cannot be written: Disk quota exceeded");
    }
}

TEST(RecordingEdges, AFileThatGetsNoBlockIsNotKept) {
  TempFolder folder("no-block");
  ASSERT_TRUE(folder.Made());
  std::string error;
  // A rate changed before the first block: the file goes on at the new
  // rate under the name asked for, with no empty file beside it.
  std::unique_ptr<BlockRecorder> recorder = BlockRecorder::Start(folder.In("take.flac"), 48000, error);
  ASSERT_TRUE(recorder) << error;
  for (std::uint64_t n = 0; n < 5; ++n) recorder->Take(CountingBlock(n).data(), 44100);
  BlockRecorder::Status end = recorder->Finish();
  EXPECT_EQ(end.error, "");
  EXPECT_EQ(end.files, std::vector<std::string>{folder.In("take.flac")});
  const ReadBack back = Read(folder.In("take.flac"));
  EXPECT_EQ(back.rate, 44100);
  ASSERT_NO_FATAL_FAILURE(ExpectBlocks(back.samples, 0, 5));
  EXPECT_FALSE(fs::exists(folder.In("take-2.flac")));
  // Stopped before any block: no file is kept, and none is named.
  for (const char* kind : kKinds) {
    SCOPED_TRACE(kind);
    const std::string path = folder.In(std::string("none.") + kind);
    recorder = BlockRecorder::Start(path, 48000, error);
    ASSERT_TRUE(recorder) << error;
    end = recorder->Finish();
    EXPECT_EQ(end.error, "");
    EXPECT_EQ(end.frames, 0u);
    EXPECT_TRUE(end.files.empty());
    EXPECT_FALSE(fs::exists(path));
  }
}

// FLAC holds at most 655350 Hz and Vorbis 200000: a clear refusal that
// names the rate and the kinds that hold it, with every descriptor closed
// once (libsndfile closes the one it is given even when it refuses).
TEST(RecordingEdges, ARateAKindCannotHoldIsRefusedByName) {
  TempFolder folder("rate");
  ASSERT_TRUE(folder.Made());
  const struct {
    const char* name;
    std::uint32_t rate;
    const char* refusal;
  } cases[] = {
      {"high.flac", 705600, "FLAC holds at most 655350 Hz, not 705600 Hz: record to .wav, .aiff, .w64, .caf"},
      {"high.ogg", 384000, "Ogg Vorbis holds at most 200000 Hz, not 384000 Hz: record to .flac, .wav, .aiff, .w64, .caf"},
  };
  const int closedTwiceBefore = ClosesOfDescriptorsNotOpen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(SoundFileWriter::Create(folder.In(c.name), c.rate, error), nullptr);
    EXPECT_EQ(error, folder.In(c.name) + ": cannot be recorded to: " + c.refusal);
    EXPECT_FALSE(fs::exists(folder.In(c.name)));
  }
  for (const std::uint32_t rate : {655350u, 200000u}) {
    std::string error;
    EXPECT_NE(SoundFileWriter::Create(folder.In("top-" + std::to_string(rate) + ".flac"), rate, error), nullptr) << error;
  }
  // Where libsndfile itself refuses, the descriptor it was given is its
  // own copy: ours is still open, and is closed once.
  const int fd = open(folder.In("refused.flac").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  std::string why;
  EXPECT_EQ(MakeSndfileEncoder(fd, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 705600, why), nullptr);
  EXPECT_NE(why, "");
  EXPECT_EQ(close(fd), 0);
  EXPECT_EQ(ClosesOfDescriptorsNotOpen(), closedTwiceBefore);
}
}  // namespace
