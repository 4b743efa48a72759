// The toolkit's editable drop-down list: a text field with a list of items
// below it. Its text changes (and editTextChanged fires) on every edit of the
// field and whenever an item is chosen: with the mouse, or by moving the
// selection with the keyboard, in the closed box as in the open list, once
// for each move.
#pragma once

#include <QComboBox>

class TComboBox final : public QComboBox {
 public:
  explicit TComboBox(QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool forwarding_ = false;
};
