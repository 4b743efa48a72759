// What the window shows of a paint box and an opaque image: their own
// images, at their places in the window, clipped where a control reaches
// past the window's edge, and nothing of them anywhere else.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "image.h"
#include "paint_box.h"

namespace {
TEST(CanvasControl, TheWindowShowsEachControlsImageAtItsPlace) {
  QWidget window;
  window.setFixedSize(80, 50);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x30, 0x40, 0x50));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  TPaintBox box(&window, QRect(7, 5, 30, 12));
  TImage picture(&window, QRect(40, 20, 25, 9));
  TPaintBox edge(&window, QRect(70, 44, 30, 12));  // reaches past the right and the bottom edge
  picture.Canvas();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // A column, a short run and a single pixel on each box, pixels on the
  // picture; the boxes' changed areas are rectangles inside them.
  for (TCanvas* c : {box.Canvas(), edge.Canvas()}) {
    c->Pen.Color = clRed;
    c->MoveTo(3, 0);
    c->LineTo(3, 12);
    c->Pen.Color = RGB(0, 0, 255);
    c->MoveTo(8, 2);
    c->LineTo(8, 6);
    c->SetPixel(5, 9, RGB(0, 255, 0));
  }
  for (int x = 2; x < 20; x += 3) picture.Canvas()->SetPixel(x, x % 7, RGB(255, 0, 255));
  TCanvasControl::FlushAll();

  const QRgb ground = window.palette().color(QPalette::Window).rgb();
  auto expected = [&](int x, int y) -> QRgb {
    const QPoint at(x, y);
    for (TPaintBox* b : {&edge, &box})
      if (b->geometry().contains(at)) return b->Surface().pixel(at - b->pos());
    if (picture.geometry().contains(at)) return picture.Bitmap().pixel(at - picture.pos());
    return ground;
  };
  QString wrong;
  const bool shown = QTest::qWaitFor([&] {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    wrong.clear();
    for (int y = 0; y < window.height() && wrong.isEmpty(); ++y)
      for (int x = 0; x < window.width() && wrong.isEmpty(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) != (expected(x, y) & 0xFFFFFF))
          wrong = QString("%1,%2 shows %3, not %4").arg(x).arg(y).arg(shot.pixel(x, y), 0, 16).arg(expected(x, y), 0, 16);
    return wrong.isEmpty();
  });
  EXPECT_TRUE(shown) << wrong.toStdString();
}
}  // namespace
