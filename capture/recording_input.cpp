// A recording as the input: the start-up sequence picks its device (or the
// live one) and shows its rate, fixed; the caption names the file and says
// when it has ended; a sound file dropped on the window takes the input's
// place, as a rate change does.
#include <QFileInfo>
#include <QSignalBlocker>

#include "application.h"
#include "file_wave_in.h"
#include "form1.h"
#include "message_box.h"
#include "program_state.h"

namespace {
// The recording played, if any, with what the caption calls it.
std::unique_ptr<FileWaveInDriver> recording;
QString recordingName;
bool recordingLoops = false;
// The device that was installed before a recording took its place, and
// whether one has.
WaveInDriver* liveDevice = nullptr;
bool playing = false;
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
  recording = std::make_unique<FileWaveInDriver>(std::move(file), loop);
  recordingName = name;
  recordingLoops = loop;
}

void TForm1::SelectInput() {
  if (!recording) {
    cmBoxRate->setEnabled(true);
    return;
  }
  WaveInDriver* before = SetWaveInDriver(recording.get());
  if (!playing) liveDevice = before;
  playing = true;
  // The file's rate, whatever the list holds; it cannot be changed.
  const QSignalBlocker quiet(cmBoxRate);
  cmBoxRate->setEditText(QString::number(recording->Rate()));
  cmBoxRate->setEnabled(false);
}

QString TForm1::InputCaption() const {
  if (!recording) return QString::fromUtf8(kCaption);
  return QString::fromUtf8(kCaption) + QStringLiteral(" – ") + recordingName;
}

void TForm1::FormDropFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  QString why;
  std::unique_ptr<SoundFile> file = OpenRecording(paths.front(), why);
  if (!file) {
    MessageBox(Handle(), why, Application ? Application->Title : QStringLiteral("Tavik"), MB_OK | MB_ICONERROR);
    return;
  }
  CloseCapture();
  SetRecording(std::move(file), recordingLoops, QFileInfo(paths.front()).fileName());
  FormCreate(this);
}
