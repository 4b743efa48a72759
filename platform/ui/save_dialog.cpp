/*
 * Gets a file name from the toolkit's dialog or the installed hook and keeps it in FileName. Both
 * ways fill one optional value, so a cancel leaves FileName as it was. The hook is shared by every
 * dialog of the program.
 */
#include "save_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace {
TSaveDialog::Hook& CurrentHook() {
  static TSaveDialog::Hook hook;
  return hook;
}

// "Bitmap file|*.bmp" becomes "Bitmap file (*.bmp)".
QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Parts are taken in pairs and an odd one at the end is dropped: "A|*.a;*.b|C" gives "A (*.a
  // *.b)".
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
  return out.join(QStringLiteral(";;"));
}
}  // namespace

TSaveDialog::TSaveDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

TSaveDialog::Hook TSaveDialog::SetHook(Hook hook) {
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
    dialog.setNameFilter(QtFilter(Filter));
    // The program asks nothing before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
