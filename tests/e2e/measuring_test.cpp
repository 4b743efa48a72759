// The installed program measuring a tone played into the run's sink: the
// strongest tone in the caption (Ctrl+T), its frequency within a tenth of a
// cent and its level within a tenth of a decibel, the tone having sounded
// for more than a second, under the run's sound server (PipeWire or PulseAudio).
#include <QRegularExpression>
#include <cmath>

#include "program_fixture.h"

namespace {
TEST_F(ProgramTest, TheStrongestToneOfATonePlayedIsInTheCaption) {
  ASSERT_NO_FATAL_FAILURE(Play("sine 1000", 60));  // at -3 dBFS
  ASSERT_NO_FATAL_FAILURE(Start());
  Keys(window, {"ctrl+t"});
  // "Ormelin – 1000,00 Hz · B5 +21,5 ct · −3,0 dB", in the locale's way.
  const QRegularExpression readout(QString::fromUtf8(
      "^Ormelin – ([0-9]+)[.,]([0-9]{2}) Hz · B5 \\+21[.,][0-9] ct · (−?[0-9]+)[.,]([0-9]) dB$"));
  QRegularExpressionMatch match;
  QString title;
  const bool shown = WaitUntil([&] { return (match = readout.match(title = WindowTitle(window))).hasMatch(); }, 15000);
  // (The tone has sounded for the seconds the window took to come up.)
  ASSERT_TRUE(shown) << title.toStdString();
  const double hertz = match.captured(1).toDouble() + match.captured(2).toDouble() / 100;
  const QString whole = match.captured(3);
  const double dbfs = (whole.startsWith(QString::fromUtf8("−")) ? -1 : 1) *
                      (whole.mid(whole.startsWith(QString::fromUtf8("−")) ? 1 : 0).toDouble() + match.captured(4).toDouble() / 10);
  EXPECT_NEAR(1200 * std::log2(hertz / 1000), 0, 0.1) << title.toStdString();
  EXPECT_NEAR(dbfs, -3.0, 0.1) << title.toStdString();
}
}  // namespace
