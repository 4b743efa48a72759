/*
 * Execute gets its answer from the one hook shared by all instances if set, otherwise from a Qt
 * dialog; both fill the same optional.
 */
#include "save_dialog.h"

#include <QFileDialog>

#include "file_filter.h"

namespace {
TSaveDialog::Hook& CurrentHook() {
  static TSaveDialog::Hook hook;
  return hook;
}
}  // namespace

TSaveDialog::TSaveDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

TSaveDialog::Hook TSaveDialog::SetHook(Hook hook) {
  // Moving leaves the stored hook unspecified, so the assignment below must follow, even for an
  // empty hook.
  Hook previous = std::move(CurrentHook());
  CurrentHook() = std::move(hook);
  return previous;
}

bool TSaveDialog::Execute() {
  std::optional<QString> chosen;
  if (CurrentHook()) {
    chosen = CurrentHook()(Filter, FileName);
  } else {
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFileFilter(Filter));
    // The program asks nothing before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  // A cancel leaves FileName untouched, so the next run proposes the same name.
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
