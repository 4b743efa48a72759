// The form. Its events run through the application (application.cpp),
// which reports an error that escapes them; the application in its turn
// creates the forms: the one circle of the toolkit's layer, by design.
#include "form.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLayout>
#include <QScreen>
#include <QShortcut>

#include "application.h"

TForm::TForm() : client_(new QWidget(this)) {
  setCentralWidget(client_);
  // Windows' keyboard close, also where no window manager provides it.
  auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
  QObject::connect(closeKey, &QShortcut::activated, this, [this] { close(); });
  setAcceptDrops(true);
}

namespace {
QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}
}  // namespace

void TForm::dragEnterEvent(QDragEnterEvent* e) {
  if (OnDropFiles && !LocalFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TForm::dropEvent(QDropEvent* e) {
  const QStringList paths = LocalFiles(e->mimeData());
  if (!OnDropFiles || paths.isEmpty()) return;
  e->acceptProposedAction();
  OnDropFiles(paths);
}

void TForm::SetMessageHandler(UINT msg, MessageHandler handler) {
  for (auto& slot : handlers_) {
    if (slot.first == msg) {
      slot.second = std::move(handler);
      return;
    }
  }
  handlers_.emplace_back(msg, std::move(handler));
}

void TForm::SetClientSize(int w, int h) {
  client_->setFixedSize(w, h);
  // The border cannot change the size.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

void TForm::Show() {
  adjustSize();
  const auto centre = [this] {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  };
  centre();
  show();
  centre();  // again, now that the frame around the window is known
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::HandleMessage(TMessage& m) {
  for (auto& entry : handlers_) {
    if (entry.second && entry.first == m.Msg) {
      DispatchEvent([&] { entry.second(m); });
      return;
    }
  }
}

void TForm::closeEvent(QCloseEvent* e) {
  if (closed_) {
    e->accept();
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) DispatchEvent([&] { OnClose(this, action); });
  if (action == TCloseAction::caNone) {
    e->ignore();
    return;
  }
  closed_ = true;
  e->accept();
}
