// The window's keys found in the window, on the fake device: F1's box, which
// lists the same keys as --help and the manual page; Ctrl+O, which opens a
// file from the music folder as a drop does (one that cannot be read
// changing nothing), and Ctrl+L, back to the live input at the rate that
// was in force, from a file playing, paused, ended or looping, and nothing
// when live. A recording being made stops at either, saying so.
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "command_line.h"
#include "played_recording_fixture.h"
#include "open_dialog.h"
#include "wait_until.h"
#include "window_keys.h"

namespace {
// A list of keys: each entry's keys and what it says.
using KeyList = std::vector<std::pair<std::string, std::string>>;

std::string Help() {
  std::ostringstream out, err;
  const char* argv[] = {"ormelin", "--help"};
  EXPECT_EQ(HandleCommandLine(2, argv, out, err), 0);
  return out.str();
}

// --help's keys: the lines under its heading, "    KEYS  Text.", groups
// (two spaces in) left out.
KeyList HelpKeys(std::vector<std::string>* groups) {
  std::istringstream help(Help());
  KeyList keys;
  bool in = false;
  for (std::string line; std::getline(help, line);) {
    if (line.starts_with("Keys in the window")) in = true;
    else if (in && line.empty()) break;
    else if (in && line.starts_with("    ")) {
      const std::size_t gap = line.find("  ", 4);
      const std::size_t text = line.find_first_not_of(' ', gap);
      keys.emplace_back(line.substr(4, gap - 4), line.substr(text));
    } else if (in) groups->push_back(line.substr(2));
  }
  return keys;
}

// A roff line's words as the reader sees them: ".BR "Alt+Page Up" ", " X"
// gives "Alt+Page Up, X"; the escapes this page uses made plain.
std::string Plain(const std::string& line) {
  std::string text;
  if (line.starts_with(".B") || line.starts_with(".I")) {
    bool quoted = false;
    for (std::size_t i = line.find(' '); i != std::string::npos && i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      else if (line[i] != ' ' || quoted) text += line[i];
    }
  } else {
    text = line;
  }
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"\\-", "-"}, {"\\(md", "·"}, {"\\(mi", "−"}, {"\\(vz", "ž"}})
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

// The manual page's keys: each ".TP" of its KEYS section, the line of keys
// and its text's first sentence.
KeyList ManualKeys(std::vector<std::string>* groups) {
  std::ifstream page(ORMELIN_MANUAL);
  EXPECT_TRUE(page) << ORMELIN_MANUAL;
  KeyList keys;
  bool in = false, afterTp = false;
  std::string line;
  while (std::getline(page, line)) {
    if (line == ".SH KEYS") in = true;
    else if (in && line.starts_with(".SH")) break;
    else if (in && line.starts_with(".SS ")) groups->push_back(line.substr(4));
    else if (in && line == ".TP") afterTp = true;
    else if (in && afterTp) {
      afterTp = false;
      keys.emplace_back(Plain(line), "");
    } else if (in && !keys.empty() && !line.starts_with(".")) {
      std::string& text = keys.back().second;
      if (text.find(". ") == std::string::npos && !text.ends_with('.')) text += (text.empty() ? "" : " ") + Plain(line);
    } else if (in && line.starts_with(".")) {
      if (!keys.empty() && !keys.back().second.ends_with('.')) keys.back().second += " " + Plain(line);
    }
  }
  for (auto& [k, text] : keys)
    if (const std::size_t end = text.find(". "); end != std::string::npos) text.resize(end + 1);
  return keys;
}

// A block of a tone at hertz, as the live input gives it.
std::vector<std::int16_t> Tones(double hertz, int rate) {
  std::vector<std::int16_t> block(1024);
  for (int n = 0; n < 1024; ++n) block[n] = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * hertz * n / rate)));
  return block;
}

class WindowKeysTest : public PlayedRecordingTest {
 protected:
  void SetUp() override {
    PlayedRecordingTest::SetUp();
    qputenv("XDG_MUSIC_DIR", QByteArray::fromStdString(dir));
    previousHook = TOpenDialog::SetHook([this](const QString& filter, const QString& folder) {
      ++dialogs;
      seenFilter = filter, seenFolder = folder;
      return answer;
    });
  }
  void TearDown() override {
    TOpenDialog::SetHook(std::move(previousHook));
    qunsetenv("XDG_MUSIC_DIR");
    PlayedRecordingTest::TearDown();
  }
  void ShowAndFocus() {
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  // The window as it stands live: its caption, its rate box.
  void ExpectLive(const char* rate) {
    EXPECT_EQ(Caption(), QString::fromUtf8("Ormelin"));
    EXPECT_EQ(Form1->cmBoxRate->currentText(), rate);
    EXPECT_TRUE(Form1->cmBoxRate->isEnabled());
    EXPECT_EQ(SampleRate, QString(rate).toUInt());
    EXPECT_EQ(RecordingDevice(), nullptr);
  }

  TOpenDialog::Hook previousHook;
  std::optional<QString> answer;
  QString seenFilter, seenFolder;
  int dialogs = 0;
};

TEST_F(WindowKeysTest, F1ListsTheKeysThatHelpAndTheManualList) {
  std::vector<std::string> helpGroups, manualGroups;
  const KeyList help = HelpKeys(&helpGroups), manual = ManualKeys(&manualGroups);
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(manual, help);
  EXPECT_EQ(manualGroups, helpGroups);

  CreateForm("48000");
  ASSERT_NO_FATAL_FAILURE(ShowAndFocus());
  QWidget* focused[] = {Form1->scrBarAmp, Form1->cmBoxRate->lineEdit(), Form1->Button1, Form1->Button3,
                        Form1->Button4};
  for (QWidget* widget : focused) {
    SCOPED_TRACE(widget->metaObject()->className());
    widget->setFocus();
    boxes.boxes.clear();
    Key(Qt::Key_F1, Qt::NoModifier);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string text = boxes.boxes[0].text;
    EXPECT_EQ(boxes.boxes[0].caption, "Tavik");
    // Its lines "KEYS – text", in the order and with the keys of --help.
    KeyList listed;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (const std::size_t dash = line.find(" – "); dash != std::string::npos) listed.emplace_back(line.substr(0, dash), "");
    ASSERT_EQ(listed.size(), help.size()) << text;
    for (std::size_t i = 0; i < help.size(); ++i) EXPECT_EQ(listed[i].first, help[i].first);
    EXPECT_NE(text.find("Ormelin " + ProgramVersion()), std::string::npos) << text;
    EXPECT_NE(text.find("man ormelin"), std::string::npos) << text;
  }
  // Ctrl+O and Ctrl+L reach the window from each control too: the dialog
  // (cancelled), and nothing while live.
  for (QWidget* widget : focused) {
    widget->setFocus();
    const int before = dialogs;
    Key(Qt::Key_O);
    EXPECT_EQ(dialogs, before + 1) << widget->metaObject()->className();
    Key(Qt::Key_L);
    ExpectLive("48000");
  }
  EXPECT_EQ(device.opens, 1) << "back to live reopened the live input";
}

TEST_F(WindowKeysTest, CtrlOOpensAFileFromTheMusicFolderAsADropDoes) {
  CreateForm("16000");
  ASSERT_NO_FATAL_FAILURE(ShowAndFocus());
  answer = std::nullopt;  // cancelled: nothing changes
  Key(Qt::Key_O);
  ASSERT_EQ(dialogs, 1);
  EXPECT_EQ(seenFolder.toStdString(), dir);
  for (const char* kind : {"*.wav", "*.flac", "*.oga", "*.ogg", "*.aiff", "*.aif", "*.caf", "*.w64"})
    EXPECT_TRUE(seenFilter.contains(QString::fromUtf8(kind))) << kind << " missing from " << seenFilter.toStdString();
  EXPECT_FALSE(seenFilter.contains(QStringLiteral("*.raw")));
  EXPECT_TRUE(seenFilter.startsWith(QString::fromUtf8("Zvukové soubory|"))) << seenFilter.toStdString();
  EXPECT_TRUE(seenFilter.endsWith(QString::fromUtf8("|Všechny soubory|*"))) << seenFilter.toStdString();
  ExpectLive("16000");

  answer = QString::fromStdString(dir + "/missing.wav");
  Key(Qt::Key_O);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Soubor „" + dir + "/missing.wav“ neexistuje.");
  ExpectLive("16000");
  EXPECT_EQ(device.opens, 1) << "an unreadable file closed the live input";

  answer = QString::fromStdString(Tone("tone.wav", 22050, 200));
  Key(Qt::Key_O);
  EXPECT_TRUE(Caption().startsWith(QString::fromUtf8("Ormelin – tone.wav – 0:0"))) << Caption().toStdString();
  EXPECT_EQ(Form1->cmBoxRate->currentText(), "22050");
  EXPECT_FALSE(Form1->cmBoxRate->isEnabled());
  ASSERT_EVENTUALLY(MagBuf[40] > 100.0f, 5000);
  // The dialog opens where the last file was chosen.
  answer = std::nullopt;
  Key(Qt::Key_O);
  EXPECT_EQ(seenFolder.toStdString(), dir);
}

// Back to live from each state of a file: the caption, the rate in force
// before the file, the live device recording again, the views cleared.
TEST_F(WindowKeysTest, CtrlLGoesBackToTheLiveInputFromAFileInAnyState) {
  struct State {
    const char* what;
    std::function<void()> make;
    bool loop = false;
  };
  const std::vector<State> states = {
      {"playing", [] {}},
      {"paused", [] { Form1->PlaybackPauseClick(); }},
      {"ended", [] { Form1->PlaybackJump(60); }},
      {"looping", [] {}, true},
  };
  CreateForm("24000");
  ASSERT_NO_FATAL_FAILURE(ShowAndFocus());
  const std::string tone = Tone("tone.wav", 8000, 40);
  int opens = device.opens;
  for (const State& state : states) {
    SCOPED_TRACE(state.what);
    QString why;
    SetRecording(OpenRecording(QString::fromStdString(tone), why), state.loop, QStringLiteral("tone.wav"));
    Form1->cmBoxRateChange(nullptr);  // the file in the live input's place, as a drop puts it
    ASSERT_EQ(Form1->cmBoxRate->currentText(), "8000");
    ASSERT_EVENTUALLY(WaterfallRow > 2, 5000);
    state.make();
    if (std::string(state.what) == "ended")
      ASSERT_EVENTUALLY(Caption().endsWith(QString::fromUtf8("konec záznamu")), 5000);
    Key(Qt::Key_L);
    ExpectLive("24000");
    EXPECT_EQ(device.opens, ++opens);
    EXPECT_FALSE(InputEnded);
    EXPECT_FALSE(PlaybackHeld);
    EXPECT_EQ(WaterfallRow, 0);  // cleared, as at a rate change
    EXPECT_EQ(device.calls.back(), "Start");
    EXPECT_NE(device.OpenHandle(), HWAVEIN{0});
    // The live input's blocks reach the views again.
    ASSERT_TRUE(device.Fill(Tones(40.0 * 24000 / 1024, 24000).data()));
    FakeWaveIn::Deliver();
    EXPECT_GT(MagBuf[40], 100.0f);
  }
}

// A recording being made is not carried from one input to another: it stops
// when a file is opened and when the live input comes back.
TEST_F(WindowKeysTest, ARecordingStopsWhenAFileIsOpenedAndWhenTheLiveInputComesBack) {
  CreateForm("8000");
  ASSERT_NO_FATAL_FAILURE(ShowAndFocus());
  Key(Qt::Key_R);
  ASSERT_TRUE(Caption().startsWith(QString::fromUtf8("Ormelin – nahrávám do ormelin "))) << Caption().toStdString();
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(device.Fill(std::vector<std::int16_t>(1024, 500).data()));
    FakeWaveIn::Deliver();
  }
  std::stringstream said;
  std::streambuf* const err = std::cerr.rdbuf(said.rdbuf());
  answer = QString::fromStdString(Tone("tone.wav", 8000, 400));
  Key(Qt::Key_O);
  std::cerr.rdbuf(err);
  const QRegularExpression stopped(QString::fromUtf8(
      "^Ormelin – tone\\.wav – 0:00 / 0:51 – nahráno do ormelin [0-9 -]+\\.flac \\(0:00\\), zastaveno: otevřen soubor tone\\.wav$"));
  EXPECT_TRUE(stopped.match(Caption()).hasMatch()) << Caption().toStdString();
  EXPECT_NE(said.str().find(" (3072 samples); stopped: the sound file " + dir + "/tone.wav took the input's place\n"),
            std::string::npos)
      << said.str();

  // Recording the file, then back to live.
  Key(Qt::Key_R);
  ASSERT_TRUE(Caption().contains(QString::fromUtf8("nahrávám do ormelin "))) << Caption().toStdString();
  const std::int32_t row = WaterfallRow;
  ASSERT_EVENTUALLY(WaterfallRow > row + 2, 5000);  // blocks of the file kept
  said.str({});
  std::cerr.rdbuf(said.rdbuf());
  Key(Qt::Key_L);
  std::cerr.rdbuf(err);
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^Ormelin – nahráno do ormelin [0-9 -]+\\.flac \\([0-9:]+\\), "
                                                   "zastaveno: zpět k živému vstupu$"))
                  .match(Caption())
                  .hasMatch())
      << Caption().toStdString();
  EXPECT_NE(said.str().find("; stopped: back to the live input\n"), std::string::npos) << said.str();
  EXPECT_TRUE(boxes.boxes.empty());
}
}  // namespace
