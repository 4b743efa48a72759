#include <QFileInfo>
#include <iostream>

#include "application.h"
#include "command_line.h"
#include "form1.h"
#include "lazy_sound_output.h"
#include "message_box.h"
#include "portaudio_output.h"
#include "program_state.h"
#include "standard_streams.h"
#include "stream_name.h"

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  StartRequest start;
  if (const auto exitCode = HandleCommandLine(argc, argv, std::cout, std::cerr, &start)) return *exitCode;
  NameRecordingStream({"Ormelin", "ormelin", "Sound at the default input"});
  TApplication application(argc, argv);
  application.Title = QStringLiteral("Tavik");
  // The recording's sound on the default output, unless it is to be shown
  // silently; made when a recording first plays (a file given or dropped).
  LazySoundOutput output([] { return std::make_unique<PortAudioOutput>(); });
  SetPlaybackOutput(start.mute ? nullptr : &output);
  if (!start.recording.empty()) {
    // A recording that cannot be played: the box says why, and nothing is
    // shown as if it were live.
    const QString path = QString::fromLocal8Bit(start.recording.c_str());
    QString why;
    std::unique_ptr<SoundFile> file = OpenRecording(path, why);
    if (!file) {
      MessageBox(nullptr, why, application.Title, MB_OK | MB_ICONERROR);
      return 1;
    }
    SetRecording(std::move(file), start.loop, QFileInfo(path).fileName());
  }
  SetRecordingTarget(start.recordTo);
  application.CreateForm(Form1);
  const int result = application.Run();
  delete Form1;
  Form1 = nullptr;
  SetRecording(nullptr, false, {});
  return result;
}
