/*
 * Answers a message box request through the installed hook or, without one, through a Qt box that
 * blocks until closed. The hook sits in one static that both public functions reach through
 * Hook().
 */
#include "message_box.h"

#include <QMessageBox>
#include <QWidget>

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

int MessageBox(HWND window, const QString& text, const QString& caption, UINT flags) {
  if (Hook()) return Hook()(MessageBoxRequest{caption, text, flags});
  QMessageBox box(qobject_cast<QWidget*>(window));
  box.setWindowTitle(caption);
  box.setText(text);
  // The error icon wins when both icon flags are set.
  box.setIcon((flags & MB_ICONERROR)         ? QMessageBox::Critical
              : (flags & MB_ICONINFORMATION) ? QMessageBox::Information
                                             : QMessageBox::NoIcon);
  // Text such as "<b>" appears literally instead of being taken as markup.
  box.setTextFormat(Qt::PlainText);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return 1;  // IDOK
}
