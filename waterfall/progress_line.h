// A line on a terminal that says how far a long job has come and how long
// it has left, redrawn in place a few times a second and cleared at the end.
// Where the stream is not a terminal it writes nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool shown, std::string what);
  ~ProgressLine();  // clears the line

  void Update(std::uint64_t done, std::uint64_t total);
  // What the line says before its share, from the next update on.
  void SetWhat(std::string what) { what_ = std::move(what); }
  // Clears the line now, if it was drawn.
  void Clear();

  // The text of the line, for done of total after elapsed seconds.
  static std::string Text(const std::string& what, std::uint64_t done, std::uint64_t total, double elapsed);

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  bool shown_;
  bool drawn_ = false;
  std::string what_;
  Clock::time_point start_ = Clock::now(), last_{};
};
