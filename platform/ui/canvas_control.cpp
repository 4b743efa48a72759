#include "canvas_control.h"

#include <algorithm>
#include <array>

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
