// A horizontal scroll bar with the keyboard of the desktop it was designed
// for: Page Down moves right by a large step, Page Up left.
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
