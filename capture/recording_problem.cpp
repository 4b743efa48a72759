// Why a recording cannot be played, in the window's language.
#include "form1.h"

namespace {
QString Quoted(const std::string& file) { return QString::fromUtf8("„") + QString::fromStdString(file) + QString::fromUtf8("“"); }
// Strips outer white space and then every closing full stop, because the sentences put the text in
// brackets and end with their own stop: "Format not recognised.\n" becomes "Format not
// recognised".
QString Detail(const std::string& text) {
  QString detail = QString::fromStdString(text).trimmed();
  while (detail.endsWith('.')) detail.chop(1);
  return detail;
}
}  // namespace

QString RecordingProblemText(const SoundFileError& error) {
  const QString file = Quoted(error.file);
  switch (error.problem) {
    case SoundFileProblem::NotFound: return QString::fromUtf8("Soubor %1 neexistuje.").arg(file);
    case SoundFileProblem::Folder: return QString::fromUtf8("%1 je složka, ne zvukový soubor.").arg(file);
    case SoundFileProblem::NotRegular: return QString::fromUtf8("%1 není obyčejný soubor.").arg(file);
    case SoundFileProblem::Unreadable:
      // Passing both texts to one arg call fills them in a single pass, so a "%2" inside the file
      // name is left as it is.
      return QString::fromUtf8("Soubor %1 nelze číst (%2).").arg(file, Detail(error.detail));
    case SoundFileProblem::NotSoundFile:
      return QString::fromUtf8("Soubor %1 není zvukový soubor, který umí přečíst libsndfile (%2).")
          .arg(file, Detail(error.detail));
    case SoundFileProblem::NoSamples: return QString::fromUtf8("Soubor %1 neobsahuje žádné vzorky.").arg(file);
    case SoundFileProblem::UnusableRate:
      // An empty detail means there is no rate to quote; otherwise the detail is the rate itself,
      // shown before "Hz".
      if (error.detail.empty())
        return QString::fromUtf8("Soubor %1 neudává použitelnou vzorkovací frekvenci ani počet kanálů.").arg(file);
      return QString::fromUtf8("Vzorkovací frekvence souboru %1, %2 Hz, není použitelná (1 až %3 Hz).")
          .arg(file, QString::fromStdString(error.detail))
          .arg(kHighestUsableRate);
  }
  // Reached only by a value outside the cases above, since each of them returns; the message is
  // then just the quoted name.
  return file;
}
