// Makes close() fail for one file, as a network file system reports a full
// disk, a quota or an I/O error only when the file is closed. The test
// program's close() stands in front of the C library's for every caller,
// the toolkit included.
#pragma once

#include <string>

// The next close() of a descriptor open on path closes it, then returns -1
// with errno set to error.
void FailNextCloseOf(const std::string& path, int error);
