// A modal open-file dialog with a filter ("Description|*.ext;*.ext2|...")
// and the folder it starts in. Tests install a hook that answers in place
// of the user, as for the save dialog.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

class TOpenDialog final : public QObject {
 public:
  explicit TOpenDialog(QWidget* owner);

  QString Filter;
  QString InitialDir;  // where it opens the first time
  QString FileName;    // the full name chosen; its folder is where it opens next

  // Runs the dialog; true when the user chose a file.
  bool Execute();

  // The hook gets the filter and the folder the dialog would open in and
  // returns the chosen name, or nothing for a cancel. An empty hook shows
  // the real dialog.
  using Hook = std::function<std::optional<QString>(const QString& filter, const QString& folder)>;
  static Hook SetHook(Hook hook);

 private:
  QWidget* owner_;
};
