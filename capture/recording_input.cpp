// A recording as the input: the start-up sequence picks its device (or the
// live one) and shows its rate, fixed; the caption names the file and says
// when it has ended; a sound file dropped on the window or opened by Ctrl+O
// takes the input's place, as a rate change does, and Ctrl+L gives it back. While it plays, the window's keys pause it
// and move through it, and the caption shows the place once a second.
#include <QFileInfo>
#include <QSignalBlocker>

#include "application.h"
#include "file_wave_in.h"
#include "form1.h"
#include "message_box.h"
#include "music_folder.h"
#include "readable_kinds.h"
#include "block_schedule.h"
#include "program_state.h"

namespace {
// The recording played, if any, with what the caption calls it.
std::unique_ptr<FileWaveInDriver> recording;
QString recordingName;
bool recordingLoops = false;
// What plays the recording's sound; none: it is shown silently.
SoundOutput* playbackOutput = nullptr;
// The device that was installed before a recording took its place, and
// whether one has.
WaveInDriver* liveDevice = nullptr;
bool playing = false;
// The rate box's text when a recording took the live input's place: the
// rate in force again when the live input comes back.
QString liveRate;
}  // namespace

std::unique_ptr<SoundFile> OpenRecording(const QString& path, QString& why) {
  SoundFile::Opened opened = SoundFile::Open(path.toStdString());
  if (auto* error = std::get_if<SoundFileError>(&opened)) {
    why = RecordingProblemText(*error);
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<SoundFile>>(opened));
}

void SetRecording(std::unique_ptr<SoundFile> file, bool loop, const QString& name) {
  // The device that was there before the recording comes back with its going.
  if (playing) SetWaveInDriver(liveDevice);
  playing = false;
  recording.reset();
  if (!file) return;
  recording = std::make_unique<FileWaveInDriver>(std::move(file), loop, &BlockSchedule::Clock::now, playbackOutput);
  recordingName = name;
  recordingLoops = loop;
}

void SetPlaybackOutput(SoundOutput* output) { playbackOutput = output; }

const FileWaveInDriver* RecordingDevice() { return recording.get(); }

void TForm1::SelectInput() {
  if (!recording) {
    cmBoxRate->setEnabled(true);
    return;
  }
  playbackSecondShown = -1;
  WaveInDriver* before = SetWaveInDriver(recording.get());
  if (!playing) liveDevice = before, liveRate = cmBoxRate->currentText();
  playing = true;
  // The file's rate, whatever the list holds; it cannot be changed.
  const QSignalBlocker quiet(cmBoxRate);
  cmBoxRate->setEditText(QString::number(recording->Rate()));
  cmBoxRate->setEnabled(false);
}

namespace {
// Whole seconds, as the caption shows them.
std::int64_t Seconds(std::int64_t frames, std::uint32_t rate) { return rate > 0 ? frames / rate : 0; }

QString Clock(std::int64_t frames, std::uint32_t rate) {
  const std::int64_t seconds = Seconds(frames, rate);
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

QString TForm1::InputCaption() const {
  if (!recording) return QString::fromUtf8(kCaption);
  return QString::fromUtf8(kCaption) + QStringLiteral(" – ") + recordingName + QStringLiteral(" – ") +
         Clock(recording->Position(), recording->Rate()) + QStringLiteral(" / ") +
         Clock(recording->Frames(), recording->Rate());
}

void TForm1::PlaybackPauseClick() {
  if (!playing || !recording) return;
  recording->SetPlaybackPaused(!recording->PlaybackPaused());
  PlaybackHeld = recording->PlaybackPaused();
}

void TForm1::PlaybackJump(int seconds) {
  if (!playing || !recording) return;
  recording->Seek(recording->Position() + std::int64_t{seconds} * recording->Rate());
  ClearPeakHold();
  PlaybackTick();
}

void TForm1::PlaybackToStart() {
  if (!playing || !recording) return;
  recording->Seek(0);
  ClearPeakHold();
  PlaybackTick();
}

void TForm1::PlaybackTick() {
  // The place, while the recording plays and its input is there.
  if (!playing || !recording || InputEnded || WaveInHandle == nullptr || *WaveInHandle == 0) return;
  playbackSecondShown = Seconds(recording->Position(), recording->Rate());
  ShowCaption(InputCaption());
}

void TForm1::PlaybackBlock() {
  // The place moves only with the blocks: the caption follows them, in the
  // wake-up that brought the block, rather than waking once a second.
  if (!playing || !recording) return;
  if (Seconds(recording->Position(), recording->Rate()) != playbackSecondShown) PlaybackTick();
}

void TForm1::FormDropFiles(const QStringList& paths) {
  if (!paths.isEmpty()) PlayFile(paths.front());
}

void TForm1::PlayFile(const QString& path) {
  QString why;
  std::unique_ptr<SoundFile> file = OpenRecording(path, why);
  if (!file) {
    // The views go on with what they showed.
    MessageBox(Handle(), why, Application ? Application->Title : QStringLiteral("Tavik"), MB_OK | MB_ICONERROR);
    return;
  }
  StopRecorderForInput(QString::fromUtf8("otevřen soubor ") + QFileInfo(path).fileName(),
                       "the sound file " + path.toStdString() + " took the input's place");
  CloseCapture();
  SetRecording(std::move(file), recordingLoops, QFileInfo(path).fileName());
  FormCreate(this);
}

void TForm1::OpenSoundFile() {
  if (OpenDialog1->Filter.isEmpty()) {
    QString kinds;
    for (const std::string& extension : ReadableSoundExtensions())
      kinds += (kinds.isEmpty() ? "*." : ";*.") + QString::fromStdString(extension);
    OpenDialog1->Filter = QString::fromUtf8("Zvukové soubory|") + kinds + QString::fromUtf8("|Všechny soubory|*");
    OpenDialog1->InitialDir = MusicFolder(false);
  }
  if (OpenDialog1->Execute()) PlayFile(OpenDialog1->FileName);
}

void TForm1::BackToLive() {
  if (!playing) return;  // the live input is in force already
  StopRecorderForInput(QString::fromUtf8("zpět k živému vstupu"), "back to the live input");
  CloseCapture();
  SetRecording(nullptr, false, {});
  {
    const QSignalBlocker quiet(cmBoxRate);
    cmBoxRate->setEditText(liveRate);
  }
  FormCreate(this);
}
