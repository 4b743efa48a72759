// A paint box: shows what was drawn on its canvas; what was never drawn shows
// the window's background colour. Its canvas draws on strips of columns
// (vertical lines are what the program draws most), which are copied into
// an image as they are painted.
#pragma once

#include <vector>

#include "canvas_control.h"

class TPaintBox final : public TCanvasControl {
 public:
  TPaintBox(QWidget* parent, const QRect& bounds);
  TCanvas* Canvas() { return &canvas_; }
  // What the box shows, as an image.
  const QImage& Surface();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void CopyToSurface(const QRect& area);

  std::vector<QRgb> strips_;
  QImage surface_;
};
