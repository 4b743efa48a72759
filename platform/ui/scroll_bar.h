// A horizontal scroll bar with the keyboard of the desktop it was designed
// for: Left and Up one step down, Right and Down one step up, Page Up and
// Page Down by a large step, Home and End to the ends.
#pragma once

#include <QScrollBar>

class TScrollBar final : public QScrollBar {
 public:
  explicit TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
