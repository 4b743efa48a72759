// The toolkit's form: a main window with a client area of fixed size below
// its menu bar, that receives posted window messages and reports its
// creation and its closing.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "win_types.h"

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public QMainWindow {
 public:
  TForm();

  // The window that posted messages are addressed to.
  HWND Handle() { return this; }

  using MessageHandler = std::function<void(TMessage&)>;
  // Handles msg when it is posted to this window (the message map).
  void SetMessageHandler(UINT msg, MessageHandler handler);
  // Runs the handler of a posted message that has reached the window
  // (see PostMessage).
  void HandleMessage(TMessage& m);

  std::function<void(TObject* sender)> OnCreate;
  std::function<void(TObject* sender, TCloseAction& action)> OnClose;
  // Files dropped on the window (local paths); while it is unset the window
  // takes no drops.
  std::function<void(const QStringList& paths)> OnDropFiles;

  // The client area below the menu bar, which the controls are placed on.
  QWidget* Client() { return client_; }
  void SetClientSize(int w, int h);

  // Centres the window on its screen and shows it.
  void Show();
  // Closes the window by the same path as its title bar.
  void Close() { close(); }

  // Runs OnCreate; called once by the application.
  void DoCreate();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  QWidget* client_;
  std::vector<std::pair<UINT, MessageHandler>> handlers_;  // the message map
  bool closed_ = false;
};
