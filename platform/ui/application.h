// The application object: owns the toolkit's application, carries the title
// and turns every error that escapes an event handler into a modal error box
// captioned with the title, after which the program carries on.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <memory>
#include <utility>

#include "canvas_control.h"
#include "win_types.h"

class TForm;

class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();

  QString Title;
  TForm* MainForm = nullptr;

  // Creates the form, stores it in ref before its creation handler runs,
  // runs that handler and makes the first form created the main form.
  template <typename Form>
  void CreateForm(Form*& ref) {
    ref = new Form();
    AdoptForm(ref);
  }

  // Shows the main form and dispatches events until it has closed.
  int Run();

  // Runs one event handler: reports what escapes it, then pushes the
  // drawing it did to the screen.
  template <typename Handler>
  void HandleEvent(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowException(e);
    } catch (...) {
      ShowException(std::runtime_error("Unknown error"));
    }
    TCanvasControl::FlushAll();
  }

  void ShowException(const std::exception& e);

 private:
  void AdoptForm(TForm* form);
  std::unique_ptr<QApplication> qt_;
};

extern TApplication* Application;

// Runs an event handler through the application where there is one (a
// program without it, such as a benchmark, just runs the handler).
template <typename Handler>
void DispatchEvent(Handler&& handler) {
  if (Application) Application->HandleEvent(std::forward<Handler>(handler));
  else handler();
}
