#include "canvas_control.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cstring>

namespace {
// A handful of controls exist; a fixed table keeps flushing allocation-free.
std::array<TCanvasControl*, 64> controls{};
std::size_t controlCount = 0;
}  // namespace

TCanvasControl::TCanvasControl(QWidget* parent) : QWidget(parent) {
  if (controlCount < controls.size()) controls[controlCount++] = this;
}

TCanvasControl::~TCanvasControl() {
  auto end = controls.begin() + controlCount;
  auto it = std::remove(controls.begin(), end, this);
  controlCount = static_cast<std::size_t>(it - controls.begin());
}

void TCanvasControl::FlushAll() {
  for (std::size_t i = 0; i < controlCount; ++i) {
    TCanvasControl* c = controls[i];
    const QRect changed = c->canvas_.TakeDirty();  // writes what is kept first, once
    if (!changed.isEmpty()) c->update(changed);
  }
}

namespace {
// Whether rows of an image of this format can be copied as they are into a
// target of that format: opaque 32-bit pixels read the same in all three.
bool SameOpaquePixels(QImage::Format source, QImage::Format target) {
  return source == QImage::Format_RGB32 &&
         (target == QImage::Format_RGB32 || target == QImage::Format_ARGB32 ||
          target == QImage::Format_ARGB32_Premultiplied);
}
}  // namespace

// A paint event that no painter of the toolkit's shares is redirected to the
// window's buffer: where that buffer is an unscaled image of the same
// pixels, the asked-for rectangles are copied into it row by row. Setting up
// a painter for that costs far more than the copy for the waterfall's two
// rows a tick, and the painter would do no more than the same copy.
void TCanvasControl::PaintOpaque(const QPaintEvent& event, const QImage& image) {
  QPoint offset;
  QPaintDevice* device = sharedPainter() ? nullptr : redirected(&offset);
  if (device && device->devType() == QInternal::Image) {
    auto* target = static_cast<QImage*>(device);
    if (target->devicePixelRatio() == 1.0 && image.devicePixelRatio() == 1.0 &&
        SameOpaquePixels(image.format(), target->format())) {
      const QRect targetRect = target->rect();
      uchar* const bits = target->bits();
      for (const QRect& asked : event.region()) {
        const QRect part = asked & image.rect() & targetRect.translated(offset);
        for (int y = part.top(); y <= part.bottom(); ++y)
          std::memcpy(bits + (y - offset.y()) * target->bytesPerLine() + (part.left() - offset.x()) * 4,
                      image.constScanLine(y) + part.left() * 4, static_cast<std::size_t>(part.width()) * 4);
      }
      return;
    }
  }
  QPainter painter(this);
  painter.drawImage(event.rect(), image, event.rect());
}
