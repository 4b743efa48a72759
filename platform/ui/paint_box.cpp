#include "paint_box.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

TPaintBox::TPaintBox(QWidget* parent, const QRect& bounds) : TCanvasControl(parent) {
  setGeometry(bounds);
  const int w = bounds.width(), h = bounds.height();
  const int stripCount = (w + TCanvas::kStrip - 1) / TCanvas::kStrip;
  strips_.assign(static_cast<std::size_t>(stripCount) * TCanvas::kStrip * h,
                 palette().color(QPalette::Window).rgb());
  surface_ = QImage(bounds.size(), QImage::Format_RGB32);
  canvas_.BindStrips(strips_.data(), w, h);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::CopyToSurface(const QRect& area) {
  const QRect r = area.intersected(surface_.rect());
  if (r.isEmpty()) return;
  constexpr int kStrip = TCanvas::kStrip;
  const int h = surface_.height();
  auto* bits = reinterpret_cast<QRgb*>(surface_.bits());
  const qsizetype stride = surface_.bytesPerLine() / 4;
  // Row by row: the rows of the image are written in order, and the strips'
  // rows read for one row are read again, still cached, for the next.
  for (int y = r.top(); y <= r.bottom(); ++y) {
    QRgb* row = bits + y * stride;
    for (int x = r.left(); x <= r.right();) {
      const int end = std::min((x / kStrip + 1) * kStrip, r.right() + 1);
      const QRgb* src = &strips_[TCanvas::StripIndex(x, y, h)];
      if (end - x == kStrip) std::memcpy(row + x, src, kStrip * sizeof(QRgb));  // a fixed size: a pair of moves
      else std::copy(src, src + (end - x), row + x);
      x = end;
    }
  }
}

const QImage& TPaintBox::Surface() {
  CopyToSurface(surface_.rect());
  return surface_;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  CopyToSurface(event->rect());
  QPainter painter(this);
  painter.drawImage(event->rect(), surface_, event->rect());
}
