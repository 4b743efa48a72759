// The window playing a recording (silently, on the steady clock, as with
// --mute): a tone written to a folder of the test's own, opened and set as
// the input before the window is created.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>

#include "form1.h"
#include "form_fixture.h"
#include "program_state.h"
#include "sound_files.h"
#include "temp_folder.h"

class PlayedRecordingTest : public FormTest {
 protected:
  void SetUp() override {
    createOnSetUp = false;
    FormTest::SetUp();
    ASSERT_TRUE(folder.Made());
  }
  void TearDown() override {
    FormTest::TearDown();
    SetRecording(nullptr, false, {});
  }
  // A tone of bin 40, blocks long, written at rate.
  std::string Tone(const std::string& name, int rate, double blocks) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate,
                           Tones({40.0 * rate / 1024}, 0.5, rate, static_cast<int>(blocks * 1024))));
    return path;
  }
  void Play(const std::string& path) {
    QString why;
    std::unique_ptr<SoundFile> file = OpenRecording(QString::fromStdString(path), why);
    ASSERT_TRUE(file) << why.toStdString();
    SetRecording(std::move(file), false, QString::fromStdString(std::filesystem::path(path).filename().string()));
  }
  static QString Caption() { return Form1->windowTitle(); }

  TempFolder folder{"play"};
  const std::string& dir = folder.Path();
};
