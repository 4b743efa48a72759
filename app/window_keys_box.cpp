// The window's keys beyond its buttons and menu: each runs its command, and
// F1 shows them all in a box, in the window's language, with the version
// and where the manual is.
#include "application.h"
#include "command_line.h"
#include "form1.h"
#include "message_box.h"

void TForm1::RunKeyCommand(KeyCommand command) {
  switch (command) {
    case KeyCommand::kRecord: return ToggleRecorder();
    case KeyCommand::kOpenFile: return OpenSoundFile();
    case KeyCommand::kBackToLive: return BackToLive();
    case KeyCommand::kPausePlayback: return PlaybackPauseClick();
    case KeyCommand::kBack5: return PlaybackJump(-5);
    case KeyCommand::kOn5: return PlaybackJump(5);
    case KeyCommand::kBack60: return PlaybackJump(-60);
    case KeyCommand::kOn60: return PlaybackJump(60);
    case KeyCommand::kToStart: return PlaybackToStart();
    case KeyCommand::kPeakHold: return TogglePeakHold();
    case KeyCommand::kToneReadout: return ToggleToneReadout();
    case KeyCommand::kSaveSpectrum: return SaveSpectrum();
    case KeyCommand::kShowKeys: return ShowKeys();
  }
}

void TForm1::ShowKeys() {
  QString text = QString::fromUtf8("Klávesy okna, ať je vybrán kterýkoli ovládací prvek:\n");
  for (const WindowKeyGroup& group : WindowKeys()) {
    text += QStringLiteral("\n") + QString::fromUtf8(group.czech) + QStringLiteral("\n");
    for (const WindowKey& key : group.keys)
      text += QString::fromStdString(KeysOf(key)) + QString::fromUtf8(" – ") + QString::fromUtf8(key.czech) +
              QStringLiteral("\n");
  }
  text += QStringLiteral("\nOrmelin ") + QString::fromStdString(ProgramVersion()) +
          QString::fromUtf8(" · návod: man ormelin");
  MessageBox(Handle(), text, Application ? Application->Title : QStringLiteral("Tavik"), MB_OK | MB_ICONINFORMATION);
}
