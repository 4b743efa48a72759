/*
 * Redraws one terminal line in place: Update draws at most every 200 ms while the line stands,
 * Text words it, and Clear, also run by the destructor, wipes what was drawn.
 */
#include "progress_line.h"

#include <cmath>
#include <cstdio>

ProgressLine::ProgressLine(std::ostream& out, bool shown, std::string what)
    : out_(out), shown_(shown), what_(std::move(what)) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Clear() {
  if (drawn_) out_ << "\r\033[K" << std::flush;
  drawn_ = false;
}

std::string ProgressLine::Text(const std::string& what, std::uint64_t done, std::uint64_t total, double elapsed) {
  const unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 100;
  std::string text = what + ": " + std::to_string(percent) + " % done";
  // At 0 done there is no pace to go by. 30 of 120 after 20 s leaves 20 * 90 / 30 = 60 s, shown as
  // 1 min 00 s.
  if (done > 0 && done < total) {
    const double left = elapsed * static_cast<double>(total - done) / static_cast<double>(done);
    const long seconds = std::lround(std::ceil(left));
    char buffer[48];
    if (seconds >= 60) std::snprintf(buffer, sizeof buffer, ", %ld min %02ld s left", seconds / 60, seconds % 60);
    else std::snprintf(buffer, sizeof buffer, ", %ld s left", seconds);
    text += buffer;
  }
  return text;
}

void ProgressLine::Update(std::uint64_t done, std::uint64_t total) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Erasing to the line's end removes the tail of a longer earlier text.
  out_ << "\r" << Text(what_, done, total, elapsed) << "\033[K" << std::flush;
}
