// The image of a recording's waterfall, whole or in pages: with pages,
// OUT-0001.png, OUT-0002.png, ... each of the same number of rows but the
// last, which stacked in order are the whole image. Rows come a batch at a
// time from the top down and go to the page they belong to, made when its
// first row comes. A finished page waits, unnamed, for the others; once
// all are complete, every page is flushed to the disk, and only then are
// they put in place, in order, each by a rename. So a failure while they
// are made or flushed (a full disk, a network file system's write error),
// or an ending signal before the first rename, leaves every OUT-n as it
// was. A rename that fails (the folder changed meanwhile) or a signal
// among the renames leaves the pages before it new and the rest as they
// were; the error names those in place. (Where the file system makes no
// unnamed files, each page is put in place as soon as it is finished, as
// only a few hidden files at a time are watched.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image_rows.h"

class ImagePages {
 public:
  enum class Kind { kBmp, kPng };
  // rows in all, pageRows to a page; pageRows 0: one image named output.
  ImagePages(std::string output, Kind kind, std::uint32_t width, std::uint32_t rows, std::uint32_t pageRows);

  static RowLayout LayoutOf(Kind kind, std::uint32_t width);
  // The name of page n (from 1): output with "-0001", ... before its
  // extension.
  static std::string PageName(const std::string& output, std::uint32_t n);
  std::uint32_t Pages() const { return pages_; }
  std::string NameOf(std::uint32_t page) const { return pageRows_ ? PageName(output_, page + 1) : output_; }

  // count rows from image row first on, laid out as LayoutOf says for a
  // batch of that many rows.
  bool Write(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes, std::string& error);
  // Fewer rows came than planned: whether the page they end in can keep
  // only its top rows (otherwise the image is to be made again).
  bool CanShrinkTo(std::uint32_t rows) const;
  bool ShrinkTo(std::uint32_t rows, std::string& error);
  // Finishes the last page and flushes every page to the disk, none yet in
  // place.
  bool Flush(std::string& error);
  // Flushes, then puts the pages in place, in order.
  bool Commit(std::string& error);

 private:
  bool Open(std::uint32_t page, std::string& error);
  bool FinishCurrent(std::string& error);

  std::string output_;
  Kind kind_;
  std::uint32_t width_, rows_, pageRows_, pages_;
  RowLayout layout_;
  std::uint32_t currentPage_ = 0, currentFirst_ = 0, currentRows_ = 0;  // of the page being written
  std::unique_ptr<ImageRows> current_;
  std::vector<std::unique_ptr<ImageRows>> finished_;  // waiting to be put in place
};
