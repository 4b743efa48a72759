// Counts heap allocations made by this thread (malloc and operator new)
// while a MallocCounter is alive. Not available in sanitizer builds, which
// bring their own allocator.
#pragma once

#include <cstddef>

bool MallocCountingAvailable();

class MallocCounter {
 public:
  MallocCounter();
  ~MallocCounter();
  std::size_t Count() const;
};
