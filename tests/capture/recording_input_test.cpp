// A recording as the window's input: the rate box shows the file's rate
// and cannot be changed, the caption names the file, the furniture is the
// file rate's, at the end the waterfall stands and the views go flat, a
// dropped file replaces the input (and one that cannot be played changes
// nothing), and the Czech words for what is wrong with a file.
#include <sndfile.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <filesystem>

#include "played_recording_fixture.h"
#include "program_state.h"
#include "sound_files.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace {
namespace fs = std::filesystem;

class RecordingInputTest : public PlayedRecordingTest {
 protected:
  static bool Flat() {
    return std::all_of(std::begin(MagBuf), std::end(MagBuf), [](float m) { return m == 0.0f; }) &&
           std::all_of(std::begin(BufferB), std::end(BufferB), [](std::int16_t s) { return s == 0; });
  }
};

TEST_F(RecordingInputTest, TheFilesRateIsShownFixedTheCaptionNamesItAndAtItsEndTheWaterfallStands) {
  // 96000 is not in the list: the furniture is still exactly its own.
  ASSERT_NO_FATAL_FAILURE(Play(Tone("tone.wav", 96000, 96000.0 * 10 / 1024)));
  CreateForm();
  EXPECT_EQ(Form1->cmBoxRate->currentText(), "96000");
  EXPECT_FALSE(Form1->cmBoxRate->isEnabled());
  EXPECT_EQ(SampleRate, 96000u);
  EXPECT_EQ(Caption(), QString::fromUtf8("Ormelin – tone.wav – 0:00 / 0:10"));
  EXPECT_EQ(Form1->imgFFT->Canvas()->GetPixel(5, 100), RGB(128, 128, 128));  // the grid's 250 Hz at 96000
  EXPECT_EQ(Form1->imgFFT->Canvas()->GetPixel(6, 100), clBlack);
  // The tone came through the usual path: its bin is lit (while the file
  // plays: ten seconds, so that a slow machine sees it), and then the end
  // at once.
  ASSERT_EVENTUALLY(MagBuf[40] > 100.0f, 5000);
  Form1->PlaybackJump(60);
  ASSERT_EVENTUALLY_EQ(Caption(), QString::fromUtf8("Ormelin – tone.wav – 0:10 / 0:10 – konec záznamu"), 5000);
  EXPECT_TRUE(InputEnded);
  EXPECT_TRUE(Flat());
  // Ticks after the end add no rows: the image stands as it is.
  const std::int32_t row = WaterfallRow;
  const QImage before = Form1->imgFFT->Bitmap().copy();
  for (int i = 0; i < 5; ++i) Form1->Timer1Timer(nullptr);
  EXPECT_EQ(WaterfallRow, row);
  EXPECT_TRUE(Form1->imgFFT->Bitmap() == before);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RecordingInputTest, ADroppedFileReplacesTheInputAndOneThatCannotBePlayedChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Play(Tone("first.wav", 8000, 2)));
  CreateForm();
  ASSERT_EVENTUALLY_EQ(Caption(), QString::fromUtf8("Ormelin – first.wav – 0:00 / 0:00 – konec záznamu"), 5000);

  const std::string second = Tone("second.wav", 22050, 200);
  Form1->FormDropFiles({QString::fromStdString(second)});
  EXPECT_TRUE(Caption().startsWith(QString::fromUtf8("Ormelin – second.wav – 0:0"))) << Caption().toStdString();
  EXPECT_EQ(Form1->cmBoxRate->currentText(), "22050");
  EXPECT_FALSE(InputEnded);
  EXPECT_EQ(WaterfallRow, 0);  // cleared, filling again from the top
  ASSERT_EVENTUALLY(WaterfallRow > 0, 5000);

  Form1->FormDropFiles({QString::fromStdString(dir + "/missing.wav")});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Tavik");
  EXPECT_EQ(boxes.boxes[0].text, "Soubor „" + dir + "/missing.wav“ neexistuje.");
  EXPECT_TRUE(Caption().startsWith(QString::fromUtf8("Ormelin – second.wav – 0:0"))) << Caption().toStdString();
  EXPECT_EQ(Form1->cmBoxRate->currentText(), "22050");
}

TEST_F(RecordingInputTest, WhatIsWrongWithAFileIsSaidInCzechNamingIt) {
  const std::vector<std::pair<SoundFileError, std::string>> table = {
      {{SoundFileProblem::NotFound, "a.wav", ""}, "Soubor „a.wav“ neexistuje."},
      {{SoundFileProblem::Folder, "a.wav", ""}, "„a.wav“ je složka, ne zvukový soubor."},
      {{SoundFileProblem::NotRegular, "a.wav", ""}, "„a.wav“ není obyčejný soubor."},
      {{SoundFileProblem::Unreadable, "a.wav", "Permission denied"}, "Soubor „a.wav“ nelze číst (Permission denied)."},
      {{SoundFileProblem::NotSoundFile, "a.wav", "Format not recognised."},
       "Soubor „a.wav“ není zvukový soubor, který umí přečíst libsndfile (Format not recognised)."},
      {{SoundFileProblem::NoSamples, "a.wav", ""}, "Soubor „a.wav“ neobsahuje žádné vzorky."},
      {{SoundFileProblem::UnusableRate, "a.wav", "1000000"},
       "Vzorkovací frekvence souboru „a.wav“, 1000000 Hz, není použitelná (1 až 768000 Hz)."},
      {{SoundFileProblem::UnusableRate, "a.wav", ""},
       "Soubor „a.wav“ neudává použitelnou vzorkovací frekvenci ani počet kanálů."},
  };
  for (const auto& [error, text] : table) EXPECT_EQ(RecordingProblemText(error).toStdString(), text);
}
}  // namespace
