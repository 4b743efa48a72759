/*
 * Reports counting as unavailable and the count as zero, leaving the allocator alone.
 */
#include "malloc_counter.h"

bool MallocCountingAvailable() { return false; }
MallocCounter::MallocCounter() = default;
MallocCounter::~MallocCounter() = default;
std::size_t MallocCounter::Count() const { return 0; }
