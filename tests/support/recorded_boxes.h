// Records the message boxes the program shows, in order, instead of showing
// them.
#pragma once

#include <string>
#include <vector>

#include "message_box.h"

class RecordedBoxes {
 public:
  struct Box {
    std::string caption, text;
    UINT flags;
    bool operator==(const Box&) const = default;
  };

  RecordedBoxes();
  ~RecordedBoxes();
  std::vector<Box> boxes;
  std::vector<std::string> Texts() const;

 private:
  MessageBoxHook previous_;
};
