/*
 * Holds the message box hook for its lifetime: each request is copied into boxes and answered with
 * 1, and the destructor restores the previous hook.
 */
#include "recorded_boxes.h"

RecordedBoxes::RecordedBoxes() {
  previous_ = SetMessageBoxHook([this](const MessageBoxRequest& r) {
    boxes.push_back(Box{r.caption.toStdString(), r.text.toStdString(), r.flags});
    return 1;
  });
}

RecordedBoxes::~RecordedBoxes() { SetMessageBoxHook(std::move(previous_)); }

std::vector<std::string> RecordedBoxes::Texts() const {
  std::vector<std::string> texts;
  for (const Box& b : boxes) texts.push_back(b.text);
  return texts;
}
