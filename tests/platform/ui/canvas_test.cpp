// The canvas: its line, rectangle, pixel and clipping rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "canvas.h"
#include "paint_box.h"

namespace {
struct CanvasFixture : testing::Test {
  QImage image{10, 8, QImage::Format_RGB32};
  TCanvas canvas;
  void SetUp() override {
    image.fill(Qt::white);
    canvas.Bind(&image);
  }
  int CountColour(TColor c) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += canvas.GetPixel(x, y) == c;
    return n;
  }
};

TEST_F(CanvasFixture, PixelsAreBgrColoursAndOutsideReadsAsInvalid) {
  canvas.SetPixel(2, 3, RGB(200, 100, 50));
  EXPECT_EQ(canvas.GetPixel(2, 3), 0x003264C8u);
  EXPECT_EQ(image.pixel(2, 3), qRgb(200, 100, 50));
  canvas.SetPixel(-1, 0, clBlack);
  canvas.SetPixel(10, 0, clBlack);
  canvas.SetPixel(0, 8, clBlack);
  EXPECT_EQ(CountColour(clBlack), 0);
  EXPECT_EQ(canvas.GetPixel(10, 0), 0xFFFFFFFFu);
}

TEST_F(CanvasFixture, LinesLeaveOutTheirEndPointAndClip) {
  struct Case {
    QPoint from, to;
    std::vector<QPoint> pixels;
  };
  const std::vector<Case> table = {
      {{1, 0}, {1, 3}, {{1, 0}, {1, 1}, {1, 2}}},
      {{1, 3}, {1, 0}, {{1, 3}, {1, 2}, {1, 1}}},
      {{0, 2}, {3, 2}, {{0, 2}, {1, 2}, {2, 2}}},
      {{4, 4}, {4, 4}, {}},
      {{2, 5}, {2, 50}, {{2, 5}, {2, 6}, {2, 7}}},
      {{3, -5}, {3, 1}, {{3, 0}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{5, 1}, {6, 4}, {{5, 1}, {5, 2}, {6, 3}}},
  };
  for (const Case& c : table) {
    SetUp();
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(c.from.x(), c.from.y());
    canvas.LineTo(c.to.x(), c.to.y());
    EXPECT_EQ(CountColour(clBlack), static_cast<int>(c.pixels.size())) << c.from.x() << "," << c.from.y();
    for (const QPoint& p : c.pixels) EXPECT_EQ(canvas.GetPixel(p.x(), p.y()), clBlack) << p.x() << "," << p.y();
    EXPECT_EQ(canvas.PenPos(), c.to);
  }
}

TEST_F(CanvasFixture, RectangleOutlinesWithThePenFillsWithTheBrushExcludingRightAndBottom) {
  canvas.Pen.Color = clRed;
  canvas.Brush.Color = clBlack;
  canvas.Rectangle(1, 1, 5, 4);  // columns 1..4, rows 1..3
  EXPECT_EQ(canvas.GetPixel(1, 1), clRed);
  EXPECT_EQ(canvas.GetPixel(4, 3), clRed);
  EXPECT_EQ(canvas.GetPixel(2, 2), clBlack);
  EXPECT_EQ(canvas.GetPixel(3, 2), clBlack);
  EXPECT_EQ(canvas.GetPixel(5, 2), clWhite);
  EXPECT_EQ(canvas.GetPixel(2, 4), clWhite);
  EXPECT_EQ(CountColour(clRed), 10);
  EXPECT_EQ(CountColour(clBlack), 2);
}

TEST_F(CanvasFixture, NoImageDrawsNothingAndDirtyRectCoversWhatChanged) {
  canvas.SetPixel(3, 4, clBlack);
  canvas.SetPixel(6, 2, clBlack);
  EXPECT_EQ(canvas.TakeDirty(), QRect(QPoint(3, 2), QPoint(6, 4)));
  EXPECT_FALSE(canvas.IsDirty());
  canvas.Bind(nullptr);
  canvas.MoveTo(0, 0);
  canvas.LineTo(5, 0);
  canvas.Rectangle(0, 0, 4, 4);
  EXPECT_EQ(canvas.GetPixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(CanvasFixture, TextHasAnOpaqueBrushCellAndTheFontColour) {
  QImage strip(40, 17, QImage::Format_RGB32);
  strip.fill(Qt::green);
  canvas.Bind(&strip);
  canvas.Brush.Color = clWhite;
  canvas.Font.Color = clBlack;
  canvas.TextOut(2, 4, QStringLiteral("250"));
  int black = 0, white = 0;
  for (int y = 4; y < 17; ++y)
    for (int x = 2; x < 20; ++x) black += canvas.GetPixel(x, y) == clBlack, white += canvas.GetPixel(x, y) == clWhite;
  EXPECT_GT(black, 10);
  EXPECT_GT(white, 50);
  EXPECT_EQ(canvas.GetPixel(1, 10), RGB(0, 255, 0));
  EXPECT_EQ(canvas.GetPixel(5, 3), RGB(0, 255, 0));
}
}  // namespace

// A paint box's canvas keeps track of its columns and writes only what
// changes: every drawing call must leave the same pixels as on a plain image
// canvas, and its changed area must hold every pixel that changed.
TEST(TrackedCanvas, DrawsExactlyWhatAnImageCanvasDraws) {
  constexpr int w = 37, h = 23;
  QImage image(w, h, QImage::Format_RGB32), trackedImage(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  trackedImage.fill(Qt::white);
  TCanvas onImage, tracked;
  onImage.Bind(&image);
  tracked.BindTracked(&trackedImage);
  int call = 0;
  auto both = [&](auto&& draw) {
    SCOPED_TRACE(++call);
    const QImage before = trackedImage.copy();
    draw(onImage);
    draw(tracked);
    // What is drawn reads back before it reaches the image.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(onImage.GetPixel(x, y), tracked.GetPixel(x, y)) << x << "," << y;
    const QRect dirty = tracked.TakeDirty();
    EXPECT_TRUE(onImage.TakeDirty().contains(dirty) || dirty.isEmpty());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(image.pixel(x, y), trackedImage.pixel(x, y)) << x << "," << y;
        if (before.pixel(x, y) != trackedImage.pixel(x, y)) ASSERT_TRUE(dirty.contains(x, y)) << x << "," << y;
      }
    EXPECT_EQ(onImage.PenPos(), tracked.PenPos());
  };
  auto wholeColumns = [](TColor colour) {
    return [colour](TCanvas& c) { c.Pen.Color = colour; for (int x = -2; x < 40; ++x) c.MoveTo(x, -5), c.LineTo(x, 150); };
  };
  both(wholeColumns(clGreen));
  both([](TCanvas& c) { c.Pen.Color = clBlack; c.MoveTo(-3, 30); c.LineTo(45, -8); c.LineTo(20, 22); c.LineTo(3, 3); });
  both(wholeColumns(clGreen));  // the trace erased again
  both(wholeColumns(clGreen));  // nothing changes
  both([](TCanvas& c) { c.Pen.Color = clBlack; for (int x = 0; x < w; ++x) c.MoveTo(x, 20), c.LineTo(x, 20 - x % 9); });
  both([](TCanvas& c) { c.Pen.Color = clGreen; for (int x = 0; x < w; ++x) c.MoveTo(x, 15), c.LineTo(x, 19); });
  both([](TCanvas& c) { c.Pen.Color = clRed; c.MoveTo(9, 20); c.LineTo(9, 2); c.MoveTo(0, 7); c.LineTo(36, 7); });
  both([](TCanvas& c) { c.Brush.Color = RGB(1, 2, 3); c.Rectangle(30, 15, 50, 40); c.SetPixel(36, 22, clWhite); });
  both([](TCanvas& c) { c.Brush.Color = clWhite; c.Font.Color = clBlack; c.TextOut(25, 10, QStringLiteral("4500")); });
  both(wholeColumns(clBlack));
  // Lines down columns, then other drawing over them before anything is
  // shown, then lines again.
  both([&](TCanvas& c) {
    wholeColumns(clGreen)(c);
    c.Pen.Color = clBlack;
    for (int x = 0; x < w; ++x) c.MoveTo(x, 3 + x % 7), c.LineTo(x, 12 + x % 5);
    c.Brush.Color = RGB(9, 8, 7);
    c.Rectangle(4, 5, 9, 30);
    c.SetPixel(20, 4, clRed);
    c.SetPixel(21, 1, clGreen);
    c.Brush.Color = clWhite;
    c.TextOut(24, 6, QStringLiteral("Hz"));
    c.Pen.Color = clGreen;
    for (int x = 0; x < w; ++x) c.MoveTo(x, 8), c.LineTo(x, 10);
    c.Pen.Color = clRed;
    c.MoveTo(0, 0), c.LineTo(36, 22);
  });
  both(wholeColumns(clGreen));
  // A run of one colour, then one of another over it and past it.
  both([](TCanvas& c) { c.Pen.Color = clBlack; for (int x = 0; x < w; ++x) c.MoveTo(x, 5 + x % 4), c.LineTo(x, 9 + x % 6); });
  both([](TCanvas& c) { c.Pen.Color = clRed; for (int x = 0; x < w; ++x) c.MoveTo(x, 2 + x % 3), c.LineTo(x, 17 + x % 2); });
  both(wholeColumns(clGreen));
  // Glyphs that ink outside their cell: DejaVu Sans "J" one column to its
  // left, an italic past its right; the erase after them must reach the ink.
  both([](TCanvas& c) {
    c.Brush.Color = clWhite, c.Font.Color = clRed;
    c.Font.Face = QFont(QStringLiteral("DejaVu Sans"));
    c.Font.Face.setPixelSize(11);
    c.Font.Face.setStyleStrategy(QFont::NoAntialias);
    c.TextOut(5, 3, QStringLiteral("J"));
    c.Font.Face.setItalic(true);
    c.TextOut(14, 9, QStringLiteral("fff"));
    c.Font.Face.setPixelSize(30);
    c.TextOut(20, -12, QStringLiteral("Jy"));
  });
  both(wholeColumns(clGreen));
  // Stacked combining marks ink above (and beside) what the font's metrics
  // give for the text.
  for (int size : {7, 9, 11, 13, 17, 22}) {
    for (bool italic : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (italic ? " italic" : ""));
      both([&](TCanvas& c) {
        c.Brush.Color = clWhite, c.Font.Color = clBlack;
        c.Font.Face = QFont(QStringLiteral("DejaVu Sans"));
        c.Font.Face.setPixelSize(size);
        c.Font.Face.setItalic(italic);
        c.Font.Face.setStyleStrategy(QFont::NoAntialias);
        c.TextOut(3, 8, QString::fromUtf8("e\u0301\u0302\u0303\u0304 a\u0308\u0301\u0302"));
      });
      both(wholeColumns(clGreen));
    }
  }
  both(wholeColumns(clBlack));
  both(wholeColumns(clGreen));
  // Ticks as the scope draws them: each column made ground, then a trace
  // through it, from lines of every slope, partly outside.
  unsigned seed = 7;
  const auto next = [&seed](int n) { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % n; };
  for (int tick = 0; tick < 40; ++tick) {
    both([&](TCanvas& c) {
      unsigned saved = seed;
      for (int x = 0; x < w; ++x) {
        c.Pen.Color = clGreen;
        c.MoveTo(x, 0), c.LineTo(x, h + 5);
        c.Pen.Color = tick % 5 ? clBlack : clGreen;
        c.MoveTo(x - 1 + next(3) - 1, next(h + 10) - 5), c.LineTo(x + next(9) - 4, next(h + 10) - 5);
      }
      if (&c == &onImage) seed = saved;  // the same lines on both
    });
  }
  // Ticks as the bars draw them with held peaks: each column made ground, a
  // bar up from the base, then one pixel of a mark at or above the bar's
  // top, the bars rising and falling under marks that stay or rise.
  std::vector<int> held(w, 0);
  for (int tick = 0; tick < 30; ++tick) {
    std::vector<int> bars(w);
    for (int x = 0; x < w; ++x) bars[x] = next(h - 4), held[x] = std::max(held[x], bars[x]);
    both([&](TCanvas& c) {
      for (int x = 0; x < w; ++x) {
        c.Pen.Color = clGreen;
        c.MoveTo(x, 0), c.LineTo(x, h);
        c.Pen.Color = clBlack;
        c.MoveTo(x, h - 2), c.LineTo(x, h - 2 - bars[x]);
        if (held[x] > 0 && (tick + x) % 7) c.SetPixel(x, h - 1 - held[x], clRed);
        if (tick % 9 == 4 && x % 5 == 0) c.SetPixel(x, 1, clWhite);  // a second pixel: drawn at once
      }
    });
  }
  for (int y = -1; y <= h; ++y)
    for (int x = -1; x <= w; ++x) ASSERT_EQ(onImage.GetPixel(x, y), tracked.GetPixel(x, y)) << x << "," << y;
}

// Drawing over a column with what it already shows changes nothing, and
// nothing is repainted.
TEST(TrackedCanvas, RedrawingWhatIsThereLeavesNothingToRepaint) {
  TPaintBox box(nullptr, QRect(0, 0, 21, 6));
  TCanvas* c = box.Canvas();
  c->Pen.Color = clGreen;
  for (int x = 0; x < 21; ++x) c->MoveTo(x, 0), c->LineTo(x, 6);
  c->Pen.Color = clBlack;
  c->MoveTo(3, 5), c->LineTo(3, 2);
  EXPECT_EQ(c->TakeDirty(), QRect(0, 0, 21, 6));
  c->Pen.Color = clGreen;
  for (int x = 0; x < 21; ++x) c->MoveTo(x, 0), c->LineTo(x, 6);
  EXPECT_EQ(c->TakeDirty(), QRect(3, 3, 1, 3));  // only the bar goes
  for (int x = 0; x < 21; ++x) c->MoveTo(x, 0), c->LineTo(x, 6);
  EXPECT_FALSE(c->IsDirty());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(FromRgb(box.Surface().pixel(x, y)), clGreen) << x << "," << y;
  // A bar with a mark over it, drawn again as it was: nothing to repaint
  // (held peaks on the bars would otherwise repaint every column a tick).
  const auto tick = [c] {
    c->Pen.Color = clGreen;
    for (int x = 0; x < 21; ++x) c->MoveTo(x, 0), c->LineTo(x, 6);
    c->Pen.Color = clBlack;
    c->MoveTo(3, 5), c->LineTo(3, 3);
    c->SetPixel(3, 1, clRed);
  };
  tick();
  EXPECT_EQ(c->TakeDirty(), QRect(3, 1, 1, 5));  // the mark, and the bar at rows 4 and 5
  tick();
  EXPECT_FALSE(c->IsDirty());
  EXPECT_EQ(FromRgb(box.Surface().pixel(3, 1)), clRed);
  EXPECT_EQ(FromRgb(box.Surface().pixel(3, 4)), clBlack);
}
