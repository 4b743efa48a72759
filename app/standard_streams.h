// The process's standard streams, as the program finds them at its start.
#pragma once

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed (a
// program started with "2>&-"), so that the first file the program opens
// (its display connection, say) is not taken for one of them.
void KeepStandardStreamsOpen();
