// The floor for the program's CPU figure: what showing the three live views
// costs with this toolkit alone. A window like the program's main window (its
// menu bar, its client size) with plain boxes where the oscilloscope, the bars
// and the waterfall are, repainted at the program's tick for a sample rate
// the way the program's are: both paint boxes whole, and of the waterfall the
// row written and the marker row below it. The drawing is trivial: a line of
// pixels moved each tick.
//   bench_floor_window <rate>      (runs until it is ended)
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdlib>

namespace {
class ImageBox final : public QWidget {
 public:
  ImageBox(QWidget* parent, const QRect& bounds) : QWidget(parent), image_(bounds.size(), QImage::Format_RGB32) {
    setGeometry(bounds);
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_.fill(Qt::darkGreen);
  }
  QImage& Image() { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
  }

 private:
  QImage image_;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rate = argc > 1 ? std::atoi(argv[1]) : 48000;
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ormelin floor"));
  window.menuBar()->addAction(QStringLiteral("&Pause"));
  window.menuBar()->addAction(QStringLiteral("&Export"));
  window.menuBar()->addAction(QStringLiteral("&Konec"));
  auto* client = new QWidget(&window);
  client->setFixedSize(473, 529);
  window.setCentralWidget(client);
  auto* scope = new ImageBox(client, QRect(8, 0, 457, 130));
  auto* bars = new ImageBox(client, QRect(8, 136, 457, 129));
  auto* waterfall = new ImageBox(client, QRect(8, 272, 297, 229));
  window.show();

  int step = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const int x = step % scope->width();
    for (ImageBox* box : {scope, bars}) {
      for (int y = 0; y < box->height(); ++y) box->Image().setPixel(x, y, (step & 1) ? 0xff000000u : 0xff008000u);
      box->update();
    }
    const int row = step % waterfall->height();
    auto* line = reinterpret_cast<QRgb*>(waterfall->Image().scanLine(row));
    for (int i = 0; i < waterfall->width(); ++i) line[i] = qRgb(step & 255, 0, 0);
    waterfall->update(QRect(0, row, waterfall->width(), 1));
    waterfall->update(QRect(0, (row + 1) % waterfall->height(), waterfall->width(), 1));
    ++step;
  });
  timer.start(static_cast<int>(std::nearbyint(1024.0 / rate * 1000.0)));
  return QApplication::exec();
}
