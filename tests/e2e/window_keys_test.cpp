// The installed program under the run's sound server: live, then a sound file
// opened through Ctrl+O's dialog (which starts in the music folder) and
// heard, then back to the live input with Ctrl+L, where the tone played into
// the run's sink shows again. The strongest tone in the caption (Ctrl+T)
// tells which sound the views show.
#include <QRegularExpression>

#include "program_fixture.h"

namespace {
// The caption's tone within a tenth of a hertz of hertz ("1000,00 Hz",
// "999.97 Hz"), after what the caption starts with.
QRegularExpression ToneAfter(const QString& start, int hertz) {
  const QString near = QStringLiteral("(%1[,.]9[0-9]|%2[,.]0[0-9])").arg(hertz - 1).arg(hertz);
  return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(start) + QStringLiteral("(.* )?") + near +
                            QStringLiteral(" Hz "));
}

// Whether the program has a playback stream on the run's server (the
// ALSA plugin's streams carry its name, not its process id).
bool Heard() {
  for (const PactlBlock& input : PactlList("sink-inputs"))
    if (input.properties.value("application.name") == QStringLiteral("Ormelin")) return true;
  return false;
}

TEST_F(ProgramTest, AFileOpenedByCtrlOIsHeardAndCtrlLGoesBackToTheLiveInput) {
  ASSERT_EQ(RunCommand("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", dir.filePath("tune.wav"), "synth",
                               "60", "sine", "440", "gain", "-6"})
                .exitCode,
            0);
  environmentChanges.insert("XDG_MUSIC_DIR", dir.path());
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 120));
  ASSERT_NO_FATAL_FAILURE(Start());
  Keys(window, {"ctrl+t"});
  QString title;
  ASSERT_TRUE(WaitUntil([&] { return ToneAfter("Ormelin", 1000).match(title = WindowTitle(window)).hasMatch(); }, 15000))
      << "the live tone never showed: " << title.toStdString();

  Keys(window, {"ctrl+o"});
  std::optional<QString> dialog;
  for (const char* caption : {"Open", "Open File"})
    if (!dialog) dialog = FindWindow(program.processId(), caption, 3000);
  ASSERT_TRUE(dialog) << "no open dialog";
  Wait(300);
  TypeText(*dialog, "tune.wav");  // in the music folder, where the dialog starts
  Keys(*dialog, {"Return"});
  ASSERT_TRUE(WaitUntil([&] { return ToneAfter("Ormelin – tune.wav – ", 440).match(title = WindowTitle(window)).hasMatch(); },
                        15000))
      << "the file's tone never showed: " << title.toStdString();
  EXPECT_TRUE(WaitUntil([&] { return Heard(); }, 10000)) << "the file is not heard";

  Keys(window, {"ctrl+l"});
  EXPECT_TRUE(WaitUntil([&] { return ToneAfter("Ormelin – ", 1000).match(title = WindowTitle(window)).hasMatch(); }, 15000))
      << "the live tone did not come back: " << title.toStdString();
  EXPECT_FALSE(title.contains(QStringLiteral("tune.wav")));
  EXPECT_TRUE(WaitUntil([&] { return !Heard(); }, 10000)) << "the file's sound went on";
}
}  // namespace
