#include "image.h"

#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent, const QRect& bounds) : TCanvasControl(parent) { setGeometry(bounds); }

TCanvas* TImage::Canvas() {
  if (bitmap_.isNull()) {
    bitmap_ = QImage(size(), QImage::Format_RGB32);
    bitmap_.fill(Qt::white);
    canvas_.Bind(&bitmap_);
    UpdateOpacity();
    update();
  }
  return &canvas_;
}

void TImage::DiscardPicture() {
  bitmap_ = QImage();
  canvas_.Bind(nullptr);
  UpdateOpacity();
  update();
}

void TImage::SetTransparent(bool on) {
  transparent_ = on;
  UpdateOpacity();
  update();
}

void TImage::UpdateOpacity() {
  // An opaque bitmap covers the control: nothing behind it needs painting
  // first, which matters for the waterfall's rows, repainted every tick.
  setAttribute(Qt::WA_OpaquePaintEvent, !transparent_ && !bitmap_.isNull());
}

void TImage::paintEvent(QPaintEvent* event) {
  if (bitmap_.isNull()) return;
  if (!transparent_) return PaintOpaque(*event, bitmap_);
  QPainter painter(this);
  // Only the strips are transparent; they are small and rarely repainted.
  const QRgb key = bitmap_.pixel(0, bitmap_.height() - 1);
  QImage masked = bitmap_.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < masked.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x)
      if (row[x] == key) row[x] = 0;
  }
  painter.drawImage(QPoint(0, 0), masked);
}
