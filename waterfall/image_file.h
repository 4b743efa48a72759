// An image file made where it will go, and put in place only when it is
// complete. It is made as an unnamed file in the target's folder (a hidden
// temporary one where the file system makes no unnamed files) and put over
// the target only by Commit: until then, and whenever anything fails, the
// target is as it was and nothing of the new file is left (also when an
// ending signal interrupts the process, and, while it is unnamed, after a
// SIGKILL or a power cut). A target that is a link stays one: its final
// target gets the image, as a shell's > would write it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

class ImageFile {
 public:
  // Makes the file for target, with room for reserve bytes taken at once
  // (0: none), so that a full disk shows before the work rather than at
  // its end. On failure returns nullopt with error set to one line.
  static std::optional<ImageFile> Create(const std::string& target, std::uint64_t reserve, std::string& error);
  ImageFile(ImageFile&& other) noexcept;
  ImageFile& operator=(ImageFile&&) = delete;
  ~ImageFile();  // removes the file unless committed

  int Fd() const { return fd_; }
  bool Unnamed() const { return temporary_.empty(); }
  // One line: the target as the user named it, what failed and why.
  std::string Failed(const std::string& what, int error) const;
  // Flushes the file to the disk and closes it (a network file system may
  // report a failed write only then), still unnamed; Commit does it too.
  bool Flush(std::string& error);
  // Flushes the file to the disk and renames it over the target.
  bool Commit(std::string& error);

 private:
  ImageFile(int fd, std::string temporary, std::string target, std::string shown);
  // Gives an unnamed file a hidden name beside the target.
  bool NameBeside(std::string& error);
  void Discard();

  int fd_ = -1;
  std::string temporary_, target_, shown_;  // shown_: the name as the user gave it
  int place_ = -1;         // the file's place in the watch of the ending signals
  bool flushed_ = false;   // on the disk, by a second descriptor
};
