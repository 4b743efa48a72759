#include "image_pages.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "bmp_rows_file.h"
#include "png_rows_file.h"

ImagePages::ImagePages(std::string output, Kind kind, std::uint32_t width, std::uint32_t rows, std::uint32_t pageRows)
    : output_(std::move(output)),
      kind_(kind),
      width_(width),
      rows_(rows),
      pageRows_(pageRows),
      pages_(pageRows ? (rows + pageRows - 1) / pageRows : 1),
      layout_(LayoutOf(kind, width)) {}

RowLayout ImagePages::LayoutOf(Kind kind, std::uint32_t width) {
  return kind == Kind::kBmp ? RowLayout{true, true, BmpRowsFile::Stride(width)} : RowLayout{false, false, 3 * width};
}

std::string ImagePages::PageName(const std::string& output, std::uint32_t n) {
  const std::size_t slash = output.rfind('/'), dot = output.rfind('.');
  const std::size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? output.size() : dot;
  char number[16];
  std::snprintf(number, sizeof number, "-%04u", n);
  return output.substr(0, at) + number + output.substr(at);
}

bool ImagePages::Open(std::uint32_t page, std::string& error) {
  const std::uint32_t first = pageRows_ ? page * pageRows_ : 0;
  const std::uint32_t rows = pageRows_ ? std::min(pageRows_, rows_ - first) : rows_;
  const std::string name = NameOf(page);
  if (kind_ == Kind::kPng) current_ = PngRowsFile::Create(name, width_, rows, error);
  else if (std::optional<BmpRowsFile> bmp = BmpRowsFile::Create(name, width_, rows, error))
    current_ = std::make_unique<BmpRowsFile>(std::move(*bmp));
  currentPage_ = page, currentFirst_ = first, currentRows_ = rows;
  return current_ != nullptr;
}

bool ImagePages::FinishCurrent(std::string& error) {
  if (!current_->Finish(error)) return false;
  // A page with a hidden name goes in place at once: the watch knows one
  // such name at a time.
  if (!current_->Unnamed()) {
    if (!current_->Commit(error)) return false;
  } else {
    finished_.push_back(std::move(current_));
  }
  current_.reset();
  return true;
}

bool ImagePages::Write(std::uint32_t first, std::uint32_t count, const std::uint8_t* bytes, std::string& error) {
  // Row first + j of the batch lies at j, or at count - 1 - j bottom-up.
  for (std::uint32_t j = 0; j < count;) {
    const std::uint32_t row = first + j;
    if (!current_ || row >= currentFirst_ + currentRows_) {
      if (current_ && !FinishCurrent(error)) return false;
      if (!Open(pageRows_ ? row / pageRows_ : 0, error)) return false;
    }
    const std::uint32_t run = std::min(count - j, currentFirst_ + currentRows_ - row);
    const std::uint8_t* at = bytes + static_cast<std::size_t>(layout_.bottomUp ? count - j - run : j) * layout_.stride;
    if (!current_->WriteRows(row - currentFirst_, run, at, error)) return false;
    j += run;
  }
  return true;
}

// The rows end in the page being written (pages after it were never
// made): it is whole, or it keeps its top rows.
bool ImagePages::CanShrinkTo(std::uint32_t rows) const {
  return current_ && (rows >= currentFirst_ + currentRows_ || current_->CanShrink());
}

bool ImagePages::ShrinkTo(std::uint32_t rows, std::string& error) {
  return rows >= currentFirst_ + currentRows_ || current_->ShrinkTo(rows - currentFirst_, error);
}

bool ImagePages::Flush(std::string& error) {
  if (current_ && !FinishCurrent(error)) return false;
  for (std::unique_ptr<ImageRows>& page : finished_)
    if (!page->Flush(error)) return false;
  return true;
}

bool ImagePages::Commit(std::string& error) {
  // Every page on the disk before the first is put in place: a full disk
  // or a write that fails at its flush leaves every page as it was.
  if (!Flush(error)) return false;
  for (std::size_t k = 0; k < finished_.size(); ++k)
    if (!finished_[k]->Commit(error)) {
      if (k > 0)
        error += " (" + (k == 1 ? NameOf(0) : NameOf(0) + " to " + NameOf(static_cast<std::uint32_t>(k - 1))) +
                 " already in place)";
      return false;
    }
  finished_.clear();
  return true;
}
