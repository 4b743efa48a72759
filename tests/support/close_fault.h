// Makes close() or fsync() fail for one file, as a network file system
// reports a full disk, a quota or an I/O error only when the file is
// flushed or closed. The test program's close() and fsync() stand in front
// of the C library's for every caller, the toolkit included, and count the
// closes of a descriptor that was not open (a descriptor closed twice).
#pragma once

#include <string>

// The next close() of a descriptor open on path closes it, then returns -1
// with errno set to error.
void FailNextCloseOf(const std::string& path, int error);

// The next fsync() of a descriptor open on path returns -1 with errno set
// to error (the file is not flushed).
void FailNextFsyncOf(const std::string& path, int error);

// The close() calls so far that found their descriptor not open (EBADF).
int ClosesOfDescriptorsNotOpen();
