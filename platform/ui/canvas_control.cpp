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

// The toolkit redirects a control's paint event into the window's buffer.
// Where no painter of its own is already at work on that buffer, and the
// buffer is an unscaled image of the same pixels, the rectangles asked for
// are copied into it row by row: setting up a painter costs more than the
// copy (many times more for the waterfall's two rows a tick), and the
// painter would do nothing but the same copy.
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
