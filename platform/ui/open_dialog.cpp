/*
 * Asks for one existing file, through the hook if one is set and otherwise through Qt's dialog.
 * The choice is kept in FileName, which also decides where the next Execute starts.
 */
#include "open_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "file_filter.h"

namespace {
TOpenDialog::Hook& CurrentHook() {
  static TOpenDialog::Hook hook;
  return hook;
}
}  // namespace

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

TOpenDialog::Hook TOpenDialog::SetHook(Hook hook) {
  Hook previous = std::move(CurrentHook());
  CurrentHook() = std::move(hook);
  return previous;
}

bool TOpenDialog::Execute() {
  // An earlier choice outranks InitialDir: "/a/b.bmp" in FileName gives "/a".
  const QString folder = FileName.isEmpty() ? InitialDir : QFileInfo(FileName).absolutePath();
  std::optional<QString> chosen;
  if (CurrentHook()) {
    chosen = CurrentHook()(Filter, folder);
  } else {
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(Filter));
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  // On cancel FileName keeps its former value.
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
