#include "paint_box.h"

#include <QPaintEvent>

TPaintBox::TPaintBox(QWidget* parent, const QRect& bounds) : TCanvasControl(parent) {
  setGeometry(bounds);
  surface_ = QImage(bounds.size(), QImage::Format_RGB32);
  surface_.fill(palette().color(QPalette::Window).rgb());
  canvas_.BindTracked(&surface_);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  canvas_.Settle();  // a repaint the toolkit asks for may come before the flush
  PaintOpaque(*event, surface_);
}
