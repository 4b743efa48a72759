// Keeps the blocks that the views analysed: the window's thread hands each
// block over (a copy into a queue, never waiting on the disk), and a writer
// thread of the recorder's own writes them to sound files in the order they
// came. A file holds one rate: a block at another rate closes it and goes
// on in a new file beside it, named with "-2", "-3", ... before the
// extension (a name that is taken is passed over); so does a WAV or AIFF
// file that would pass 4 GiB, the most its header can say (about 12 hours
// at 48000). A file that gets no block is not kept (a rate changed before
// the first block goes on under the same name). Every 0.4 s the file's
// header is brought up to date and what the encoder holds flushed, so that
// it opens with all but at most its last second whatever becomes of the
// program; every second it is flushed to the disk as well, so a power cut
// loses at most a second and a half. A full
// disk, or a write that fails, stops the writing with its cause; the file
// is then closed whole and the count is what a reader of it gets.
//
// The queue holds ten seconds of blocks at the highest rate the recording
// has had (at least at 48000), grown on the window's thread when a higher
// rate comes; when the disk cannot keep up and it is full, its oldest block
// is dropped, and counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound_file_writer.h"

class BlockRecorder {
 public:
  static constexpr std::size_t kBlock = 1024;

  struct Status {
    std::string file;                // the file being written, or the last one
    std::uint64_t fileFrames = 0;    // written to it
    std::uint64_t frames = 0;        // written to every file of the recording
    double seconds = 0;              // their length, whatever their rates
    std::uint64_t droppedBlocks = 0; // lost to a full queue
    double droppedSeconds = 0;       // their length
    std::vector<std::string> files;  // every file kept, in order
    std::string error;               // why the writing stopped, if it did
  };

  // The first file is made at once, at rate; nullptr with error set to one
  // line when it cannot be (a name taken, an unknown kind, a folder that
  // takes no files). For tests: beforeWrite runs on the writer's thread
  // before each batch of blocks is written, and framesPerFile, when not 0,
  // stands for the kind's own limit.
  static std::unique_ptr<BlockRecorder> Start(const std::string& path, std::uint32_t rate, std::string& error,
                                              std::function<void()> beforeWrite = {},
                                              std::uint64_t framesPerFile = 0);
  ~BlockRecorder();  // Finish
  BlockRecorder(const BlockRecorder&) = delete;
  BlockRecorder& operator=(const BlockRecorder&) = delete;

  // One block of kBlock samples, at rate; the window's thread.
  void Take(const std::int16_t* block, std::uint32_t rate);
  Status Now() const;
  // Writes what is queued, closes the file; the status at the end.
  Status Finish();
  // Blocks the queue holds before the oldest is dropped.
  std::size_t Capacity() const { return slots_.size(); }

 private:
  struct Slot {
    std::uint32_t rate = 0;
    std::int16_t samples[kBlock];
  };
  BlockRecorder() = default;
  void Run();
  void GrowFor(std::uint32_t rate);  // under mutex_
  void WriteOne(const Slot& slot);
  void Failed(const std::string& error);  // the writing stops, for this cause
  bool CloseFile();  // the file being written; false when its close failed

  std::string path_;
  std::function<void()> beforeWrite_;
  std::uint64_t framesPerFile_ = 0;
  std::vector<Slot> slots_;  // the queue, a ring
  std::size_t head_ = 0, count_ = 0;
  std::uint32_t sizedFor_ = 0;  // the rate whose ten seconds the queue holds
  bool stopping_ = false;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Status status_;  // under mutex_

  // The writer thread's own.
  std::unique_ptr<SoundFileWriter> writer_;
  int nextNumber_ = 2;
  bool failed_ = false;
  std::chrono::steady_clock::time_point synced_, onDisk_;  // flushed, and flushed to the disk
  std::thread thread_;
};
