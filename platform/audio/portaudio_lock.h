// The lock of the workers that call PortAudio (the input's and the
// output's): PortAudio keeps one state for the process and may not be
// called from two threads at once. It outlives them all (a worker's thread
// may still end a task while the process exits).
#pragma once

#include <mutex>

std::recursive_mutex& PortAudioLock();
