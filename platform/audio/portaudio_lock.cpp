/*
 * Hands every caller one mutex, created on first use.
 */
#include "portaudio_lock.h"

std::recursive_mutex& PortAudioLock() {
  // Deliberately never deleted: static destruction at exit cannot touch it.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}
