// A modal save-file dialog with a filter ("Description|*.ext|..."). Tests
// install a hook that answers in place of the user.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include <QObject>

class QWidget;

class TSaveDialog final : public QObject {
 public:
  explicit TSaveDialog(QWidget* owner);

  QString Filter;
  QString FileName;  // the full name chosen; proposed again next time

  // Runs the dialog; true when the user confirmed a name.
  bool Execute();

  // The hook gets the filter and the proposed name and returns the chosen
  // name, or nothing for a cancel. An empty hook shows the real dialog.
  using Hook = std::function<std::optional<QString>(const QString& filter, const QString& proposed)>;
  static Hook SetHook(Hook hook);

 private:
  QWidget* owner_;
};
