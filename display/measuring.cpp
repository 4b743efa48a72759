// Measuring what the views show. Held peaks: each bar's greatest height
// since the hold began, a mark one pixel high in a colour the bars do not
// otherwise use, on the bar's top pixel as the tallest bar had it. The
// strongest tone: the latest block's (measure/strongest_tone.h), in the
// caption, at most four times a second, worked out as a block comes; when
// the sound goes, it says there is none at once. The spectrum as numbers: the
// current block's bins 1 to 511 as CSV, "." the decimal point whatever the
// locale.
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "form1.h"
#include "program_state.h"
#include "rounding.h"
#include "long_term_spectrum.h"
#include "save_bytes.h"
#include "strongest_tone.h"
#include "text_routines.h"

namespace {
constexpr TColor kHeldMark = clRed;
constexpr int kBarBase = 125;  // the bars rise from here, as the tick draws them

constexpr std::int64_t kToneEveryNs = 250'000'000;

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int BarHeight(float magnitude) { return static_cast<int>(std::clamp<std::int64_t>(Nearest(magnitude), 0, 255)); }

// "+0,1", "−12,0": one decimal in the locale's way, with its sign (a true
// minus); nothing before a zero.
QString Signed(double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  const double rounded = std::round(value * 10) / 10;
  const QString digits = locale.toString(std::abs(rounded), 'f', 1);
  if (rounded > 0) return QStringLiteral("+") + digits;
  if (rounded < 0) return QString::fromUtf8("−") + digits;
  return digits;
}

QString ToneText(const std::optional<measure::Tone>& tone) {
  if (!tone) return QString::fromUtf8("žádný tón nevyniká");
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  const measure::Note note = measure::NearestNote(tone->hertz);
  return locale.toString(tone->hertz, 'f', 2) + QString::fromUtf8(" Hz · ") + QString::fromStdString(note.name) +
         QStringLiteral(" ") + Signed(note.cents) + QString::fromUtf8(" ct · ") + Signed(tone->dbfs) +
         QStringLiteral(" dB");
}

// A bin's level in dBFS; empty where it has none (a magnitude of 0).
QByteArray Level(double magnitude) {
  if (!(magnitude > 0)) return {};
  return QByteArray::number(measure::BinDbfs(magnitude), 'f', 3);
}
}  // namespace

void TForm1::MeasureBlock(const std::int16_t* block) {
  if (!toneShown) return;
  std::memcpy(toneBlock, block, sizeof toneBlock);
  toneBlockKept = true;
  // Worked out in the wake-up that brought the block, at most four times a
  // second, rather than on a timer of its own.
  if (toneShownNs < 0 || SteadyNs() - toneShownNs >= kToneEveryNs) ToneTick();
}

void TForm1::TogglePeakHold() {
  peakHold = !peakHold;
  ClearPeakHold();
}

void TForm1::ClearPeakHold() { std::fill(std::begin(heldMagnitude), std::end(heldMagnitude), 0.0f); }

void TForm1::DrawPeakMarks(int barEnd) {
  for (int k = 1; k <= 511; ++k) heldMagnitude[k] = std::max(heldMagnitude[k], MagBuf[k]);
  // A bar of height v covers rows 125 to 126 - v: its top pixel.
  for (int k = 1; k <= barEnd; ++k)
    if (const int v = BarHeight(heldMagnitude[k]); v > 0) BarCanvas->SetPixel(2 * k, kBarBase + 1 - v, kHeldMark);
}

void TForm1::ToggleToneReadout() {
  toneShown = !toneShown;
  toneBlockKept = false;
  toneText.clear();  // shown afresh: the caption takes it whatever it was
  if (toneShown) ToneTick();
  else ShowCaption(captionBase);
}

void TForm1::ToneTick() {
  toneShownNs = SteadyNs();
  const QString text =
      ToneText(toneBlockKept ? measure::StrongestTone(toneBlock, SampleRate) : std::optional<measure::Tone>());
  if (text == toneText) return;  // the caption says it already
  toneText = text;
  ShowCaption(captionBase);
}

QString TForm1::ToneCaption() const {
  return toneShown ? QString::fromUtf8(" – ") + toneText : QString();
}

void TForm1::SaveSpectrum() {
  SaveDialog1->Filter = QStringLiteral("CSV file|*.csv");
  if (!SaveDialog1->Execute()) return;
  std::string name = SaveDialog1->FileName.toStdString();
  if (name.empty()) return;
  if (FindFrom(name, ".csv", 1) == 0) name += ".csv";
  QByteArray csv = peakHold ? "frequency_hz,magnitude,dbfs,held_dbfs\n" : "frequency_hz,magnitude,dbfs\n";
  for (int k = 1; k <= 511; ++k) {
    csv += QByteArray::number(static_cast<double>(k) * SampleRate / 1024, 'g', 12) + ',' +
           QByteArray::number(MagBuf[k], 'g', 9) + ',' + Level(MagBuf[k]);
    if (peakHold) csv += ',' + Level(heldMagnitude[k]);
    csv += '\n';
  }
  SaveBytes(csv, QString::fromStdString(name));
}
