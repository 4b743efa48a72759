// A paint box: shows what was drawn on its canvas; what was never drawn shows
// the window's background colour. Its canvas keeps track of its columns
// (lines down whole columns are what the program draws most), so only the
// pixels that change are written, when the box is next shown, and repainted.
#pragma once

#include "canvas_control.h"

class TPaintBox final : public TCanvasControl {
 public:
  TPaintBox(QWidget* parent, const QRect& bounds);
  TCanvas* Canvas() { return &canvas_; }
  // What the box shows, as an image.
  const QImage& Surface() {
    canvas_.Settle();
    return surface_;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage surface_;
};
