// A CSV file the export writes as it goes (a line a block can make a long
// one), made as an ImageFile: unnamed until Commit puts it over the target,
// nothing left of it on a failure or an ending signal, and the file it
// replaces whole until then.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "image_file.h"

class CsvFile {
 public:
  static std::unique_ptr<CsvFile> Create(const std::string& target, std::string& error);

  // Kept until some tens of KiB have come, then written.
  bool Append(std::string_view text, std::string& error);
  // Writes what is kept and flushes the file to the disk, not yet in place.
  bool Flush(std::string& error);
  // Flushes, then renames the file over the target.
  bool Commit(std::string& error);

 private:
  explicit CsvFile(ImageFile file) : file_(std::move(file)) {}
  bool WriteKept(std::string& error);

  ImageFile file_;
  std::string kept_;
  off_t written_ = 0;
};
