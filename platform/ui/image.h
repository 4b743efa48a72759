// An image control holding an off-screen bitmap, shown unscaled from its
// top-left corner. The bitmap is created white at the control's size when
// its canvas is first taken. A transparent image lets the window show through
// wherever the bitmap has the colour of its bottom-left pixel.
#pragma once

#include <QString>

#include "canvas_control.h"

class TImage final : public TCanvasControl {
 public:
  TImage(QWidget* parent, const QRect& bounds);

  TCanvas* Canvas();
  void DiscardPicture();
  bool HasPicture() const { return !bitmap_.isNull(); }
  const QImage& Bitmap() const { return bitmap_; }

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);

  void SetHeight(int h) { resize(width(), h); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateOpacity();
  QImage bitmap_;
  bool transparent_ = false;
};
