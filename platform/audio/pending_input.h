// Input the audio callback has received but not yet placed in a buffer: a
// fixed ring of bytes that never allocates. When it is full the oldest bytes
// make room for the newest. One thread only (the callback's).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

template <std::size_t Capacity>
class PendingInput {
 public:
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  // Returns how many of the oldest bytes were pushed out to make room.
  std::size_t Append(const char* bytes, std::size_t n) {
    std::size_t lost = 0;
    if (n > Capacity) {
      lost += n - Capacity;
      bytes += n - Capacity;
      n = Capacity;
    }
    if (size_ + n > Capacity) lost += Drop(size_ + n - Capacity);
    for (std::size_t done = 0; done < n;) {
      const std::size_t at = (head_ + size_) % Capacity;
      const std::size_t run = std::min(n - done, Capacity - at);
      std::memcpy(buffer_.data() + at, bytes + done, run);
      done += run;
      size_ += run;
    }
    return lost;
  }

  // Forgets up to n of the oldest bytes; returns how many.
  std::size_t Drop(std::size_t n) {
    n = std::min(n, size_);
    head_ = (head_ + n) % Capacity;
    size_ -= n;
    return n;
  }

  // Moves up to n of the oldest bytes to out; returns how many.
  std::size_t Take(char* out, std::size_t n) {
    n = std::min(n, size_);
    for (std::size_t done = 0; done < n;) {
      const std::size_t run = std::min(n - done, Capacity - head_);
      std::memcpy(out + done, buffer_.data() + head_, run);
      done += run;
      head_ = (head_ + run) % Capacity;
      size_ -= run;
    }
    return n;
  }

  void Clear() { head_ = size_ = 0; }

 private:
  std::array<char, Capacity> buffer_{};
  std::size_t head_ = 0, size_ = 0;
};
