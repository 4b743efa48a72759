// A plain window with the caption given as its argument (UTF-8), shown on
// the display until it is killed: something for the window lookups to find.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QString());
  window.resize(200, 100);
  window.show();
  return app.exec();
}
