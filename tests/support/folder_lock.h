// A folder that takes no new files while the lock is held, its files still
// writable: immutable for root (whom permissions do not stop), read-only
// otherwise.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

class FolderLock {
 public:
  explicit FolderLock(std::string folder) : path(std::move(folder)) {
    locked = std::system(((root ? "chattr +i '" : "chmod 555 '") + path + "' 2>/dev/null").c_str()) == 0;
  }
  ~FolderLock() {
    // Nothing to do if it fails: the test's folder is removed either way,
    // and a folder left immutable says so when it is.
    if (locked) [[maybe_unused]] const int unlocked = std::system(((root ? "chattr -i '" : "chmod 755 '") + path + "'").c_str());
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Locked() const { return locked; }

 private:
  std::string path;
  bool root = geteuid() == 0;
  bool locked = false;
};
