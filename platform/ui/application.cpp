// The application object. It and the form (form.cpp) know each other, as a
// desktop toolkit's do: the application creates the forms and runs their
// creation, and a form hands each of its events to the application, which
// reports whatever escapes it.
#include "application.h"

#include <QFont>
#include <QIcon>
#include <QStyleFactory>

#include "form.h"
#include "message_box.h"
#include "task_bar_text.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) {
  // Views scale by whole pixels on screens that are not at 96 dpi, so their
  // pixels stay sharp.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  qt_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The design font is not on Linux; DejaVu Sans is its stand-in everywhere.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
  QApplication::setApplicationName(QStringLiteral("ormelin"));
  QGuiApplication::setDesktopFileName(QStringLiteral("ormelin"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ormelin")));
  Application = this;
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
}

void TApplication::AdoptForm(TForm* form) {
  if (MainForm == nullptr) MainForm = form;
  HandleEvent([form] { form->DoCreate(); });
}

int TApplication::Run() {
  if (MainForm == nullptr) return 0;
  // The task bar shows the application's title; the window keeps its caption.
  SetTaskBarText(MainForm, Title);
  MainForm->Show();
  return QApplication::exec();
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(MainForm, QString::fromUtf8(e.what()), Title, MB_OK | MB_ICONERROR);
}
