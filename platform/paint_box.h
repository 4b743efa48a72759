// A paint box: shows what was drawn on its canvas; what was never drawn shows
// the window's background colour.
#pragma once

#include "canvas_control.h"

class TPaintBox final : public TCanvasControl {
 public:
  TPaintBox(QWidget* parent, const QRect& bounds);
  TCanvas* Canvas() { return &canvas_; }
  const QImage& Surface() const { return surface_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage surface_;
};
