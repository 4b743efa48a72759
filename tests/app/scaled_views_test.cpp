// The window on a screen scaled by the toolkit (QT_SCALE_FACTOR, run by
// CTest at 2 and at 1.5): every view pixel becomes whole device pixels, with
// nothing blended, and the controls' text is drawn at device resolution.
#include <QApplication>
#include <QBackingStore>
#include <QTest>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <cmath>

#include "form_fixture.h"
#include "program_state.h"

namespace {
// The toolkit's rule for an image drawn unsmoothed at ratio r: device pixel
// d shows view pixel floor(d / r), or, where d / r is a whole number, the
// one before it (Qt 6.8's raster engine steps through the image in 16.16
// fixed point and can fall just short there; Qt 6.4 does not). At 2 each
// view pixel is a 2 x 2 block; at 1.5 view pixels take 2 and 1 device
// pixels in turn, a boundary now and then a pixel off. Never a blend.
std::vector<int> ViewPixelsOf(int device, double ratio) {
  const double exact = device / ratio;
  const int at = static_cast<int>(std::floor(exact));
  if (at > 0 && exact == at) return {at, at - 1};
  return {at};
}
int ViewPixelOf(int device, double ratio) { return ViewPixelsOf(device, ratio).front(); }

class ScaledViewsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ratio = Form1->devicePixelRatioF();
    ASSERT_GT(ratio, 1.0) << "run with QT_SCALE_FACTOR set (CTest runs it at 2 and 1.5)";
    // Something in every view: a sine on the scope, bars of every height,
    // a few waterfall rows of every colour.
    for (int i = 0; i < 1024; ++i) BufferB[i] = static_cast<std::int16_t>(20000 * std::sin(i * 0.07));
    for (int row = 0; row < 6; ++row) {
      for (int k = 0; k < 512; ++k) MagBuf[k] = static_cast<float>((k * 7 + row * 31) % 260);
      Form1->Timer1Timer(nullptr);
    }
  }

  // What the control shows on the screen, in device pixels.
  static QImage DevicePixels(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // The device pixels that break the rule against the view's own image
  // (transparent pixels show the window's background), as "x,y" of the
  // first few.
  QStringList Broken(QWidget* control, const QImage& view, bool transparent) {
    return Broken(DevicePixels(control), view, transparent);
  }
  QStringList Broken(const QImage& shown, const QImage& view, bool transparent) {
    const QRgb key = view.pixel(0, view.height() - 1);
    const QRgb background = Form1->palette().color(QPalette::Window).rgb();
    QStringList broken;
    const int width = static_cast<int>(std::floor(view.width() * ratio)), height = static_cast<int>(std::floor(view.height() * ratio));
    EXPECT_GE(shown.width(), width);
    EXPECT_GE(shown.height(), height);
    for (int y = 0; y < std::min(height, shown.height()); ++y)
      for (int x = 0; x < std::min(width, shown.width()); ++x) {
        bool matches = false;
        for (const int vy : ViewPixelsOf(y, ratio))
          for (const int vx : ViewPixelsOf(x, ratio)) {
            QRgb expected = view.pixel(vx, vy);
            if (transparent && expected == key) expected = background;
            matches = matches || shown.pixel(x, y) == expected;
          }
        if (!matches && broken.size() < 5) broken << QString("%1,%2").arg(x).arg(y);
      }
    return broken;
  }

  double ratio = 1.0;
};

TEST_F(ScaledViewsTest, EveryViewPixelBecomesWholeDevicePixels) {
  struct View {
    const char* name;
    QWidget* control;
    QImage image;
    bool transparent;
  };
  const View views[] = {
      {"waterfall", Form1->imgFFT, Form1->imgFFT->Bitmap(), false},
      {"scale", Form1->imgScale, Form1->imgScale->Bitmap(), true},
      {"colour bar", Form1->imgBar, Form1->imgBar->Bitmap(), false},
      {"time ticks", Form1->imgScaleY, Form1->imgScaleY->Bitmap(), true},
      {"bars", Form1->PaintBox1, Form1->PaintBox1->Surface(), false},
      {"scope", Form1->PaintBox2, Form1->PaintBox2->Surface(), false},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    ASSERT_FALSE(v.image.isNull());
    EXPECT_EQ(Broken(v.control, v.image, v.transparent), QStringList{}) << "at ratio " << ratio;
  }
}

// What the window's own buffer holds, as the screen shows it: the paint
// boxes' and the opaque images' pixels reach it by a copy where the buffer
// is unscaled, and here, where it is scaled, they are scaled like any other.
TEST_F(ScaledViewsTest, TheWindowsBufferShowsEveryViewPixelAsWholeDevicePixels) {
  Form1->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  Form1->Timer1Timer(nullptr);
  TCanvasControl::FlushAll();
  for (QWidget* control : std::initializer_list<QWidget*>{Form1->PaintBox1, Form1->PaintBox2, Form1->imgFFT}) {
    SCOPED_TRACE(control->objectName().toStdString());
    const QImage view = control == Form1->imgFFT ? Form1->imgFFT->Bitmap()
                        : control == Form1->PaintBox1 ? Form1->PaintBox1->Surface() : Form1->PaintBox2->Surface();
    QStringList broken;
    const bool shown = QTest::qWaitFor([&] {
      QPaintDevice* buffer = Form1->backingStore() ? Form1->backingStore()->paintDevice() : nullptr;
      if (!buffer || buffer->devType() != QInternal::Image) return false;
      const QImage window = static_cast<QImage*>(buffer)->convertToFormat(QImage::Format_RGB32);
      const QPoint at = control->mapTo(Form1, QPoint(0, 0));
      const QImage part = window.copy(static_cast<int>(std::ceil(at.x() * ratio)), static_cast<int>(std::ceil(at.y() * ratio)),
                                      static_cast<int>(std::floor(view.width() * ratio)),
                                      static_cast<int>(std::floor(view.height() * ratio)));
      broken = Broken(part, view, false);
      return broken.isEmpty();
    });
    EXPECT_TRUE(shown) << broken.join(' ').toStdString() << " at ratio " << ratio;
  }
}

TEST_F(ScaledViewsTest, TheControlsTextIsDrawnAtDeviceResolution) {
  // The same control drawn at ratio 1 and scaled up by the view rule: text
  // drawn at device resolution differs from that; text scaled up does not.
  for (QWidget* control : std::initializer_list<QWidget*>{Form1->Label1, Form1->lbAmp, Form1->Button1}) {
    SCOPED_TRACE(control->objectName().toStdString());
    QImage logical(control->size(), QImage::Format_RGB32);
    control->render(&logical);
    const QImage shown = DevicePixels(control);
    int differing = 0, ink = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const int vx = std::min(ViewPixelOf(x, ratio), logical.width() - 1), vy = std::min(ViewPixelOf(y, ratio), logical.height() - 1);
        differing += shown.pixel(x, y) != logical.pixel(vx, vy);
        ink += qGray(shown.pixel(x, y)) < 96;
      }
    EXPECT_GT(ink, 0) << "no text drawn";
    EXPECT_GT(differing, ink / 4) << "the text looks scaled up from ratio 1";
  }
}
}  // namespace
