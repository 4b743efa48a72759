/*
 * Defines the allocation functions for the process, each noting the call and then forwarding to
 * glibc. Flag and count are per thread, so work on other threads stays out, and counters on one
 * thread share them and do not nest.
 */
#include "malloc_counter.h"

#include <cstdlib>
#include <new>

// Replaces the C allocator of the whole process with a thin counting layer
// over glibc's own entry points.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
thread_local bool counting = false;
thread_local std::size_t counted = 0;
inline void Note() {
  if (counting) ++counted;
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  Note();
  return __libc_malloc(n);
}
void* calloc(std::size_t a, std::size_t b) {
  Note();
  return __libc_calloc(a, b);
}
void* realloc(void* p, std::size_t n) {
  // Counts once even if the block stays where it is.
  Note();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t a, std::size_t n) {
  Note();
  return __libc_memalign(a, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  Note();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
  Note();
  void* p = __libc_memalign(a, n);
  // posix_memalign reports failure through its return value, and out is left untouched.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

bool MallocCountingAvailable() { return true; }

MallocCounter::MallocCounter() {
  counted = 0;
  counting = true;
}
MallocCounter::~MallocCounter() { counting = false; }
std::size_t MallocCounter::Count() const { return counted; }
