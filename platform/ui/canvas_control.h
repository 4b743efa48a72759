// A widget that is drawn through a TCanvas. What a handler draws reaches the
// screen when the handler returns: the application flushes every control's
// changed rectangle after each event (see TApplication::HandleEvent).
#pragma once

#include <QImage>
#include <QPaintEvent>
#include <QWidget>

#include "canvas.h"

class TCanvasControl : public QWidget {
 public:
  explicit TCanvasControl(QWidget* parent);
  ~TCanvasControl() override;

  int Width() const { return width(); }
  int Height() const { return height(); }

  // Asks for a repaint of what changed on any control's canvas.
  static void FlushAll();

 protected:
  // Shows the opaque image, drawn unscaled from the control's top-left
  // corner, where the paint event asks.
  void PaintOpaque(const QPaintEvent& event, const QImage& image);

  TCanvas canvas_;
};
