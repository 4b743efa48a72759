// Room on the disk kept ahead of a file's end, so that an encoder never
// meets a full disk in the middle of a frame or a page: the recording stops
// while there is still room for what the encoder holds and for the end of
// the file, which then closes whole. Where the file system cannot set room
// aside (some network ones), its free space stands in. A process's file
// size limit counts as the disk's end.
#pragma once

#include <sys/types.h>

#include <string>

class RoomAhead {
 public:
  // Room for what the encoders hold (a FLAC frame of 4096 samples, Vorbis's
  // look-ahead), a batch of blocks at the highest rate and a file's end.
  static constexpr off_t kAhead = 128 * 1024;

  explicit RoomAhead(int fd) : fd_(fd) {}
  // Room for kAhead bytes past the file's end, about to be written up to
  // bytes more; false, with why set to the cause (No space left on device,
  // File too large, ...), when there is not. The file's size is looked at
  // again only once what was said to come may have used half the room.
  bool Keep(std::string& why, std::size_t bytes = 0);
  // What was set aside past the end given back (at the file's close).
  void Release();

 private:
  int fd_;
  off_t keptTo_ = 0;  // room is set aside up to here
  off_t unchecked_ = 0;  // bytes said to come since the size was looked at
  bool settable_ = true;  // the file system sets room aside
};
