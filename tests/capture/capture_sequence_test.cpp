// The capture against the scriptable device: the calls in order, the strict
// alternation of the buffers, every failure box, and notifications that come
// from a device already closed.
#include <QTest>
#include <array>
#include <cmath>

#include "form_fixture.h"
#include "program_state.h"

namespace {
using Calls = std::vector<std::string>;

const char* kNoDevice = "Žádné záznamové zařízení není k dispozici!";
const char* kFormat = "Zařízení nepodporuje požadovaný formát!";
const char* kOpen = "Nemohu vytvořit PlayHandle!";
const char* kPrepare = "Chyba při přípravě hlavičky!";

class CaptureTest : public FormTest {
 protected:
  // A full-scale sine at bin k, so the analysis leaves a mark in MagBuf[k].
  static std::array<std::int16_t, 1024> Tone(int k) {
    std::array<std::int16_t, 1024> b;
    for (int n = 0; n < 1024; ++n) b[n] = static_cast<std::int16_t>(32767 * std::sin(2 * M_PI * k * n / 1024.0));
    return b;
  }
  void FillAndDeliver(const std::array<std::int16_t, 1024>& samples) {
    ASSERT_TRUE(device.Fill(samples.data()));
    FakeWaveIn::Deliver();
  }
  // Starts the capture again at a rate, as a change of the rate text does.
  void Restart(const char* rate) { Form1->cmBoxRate->setEditText(rate); }
};

class CaptureSetUpTest : public CaptureTest {
 protected:
  void SetUp() override {
    createOnSetUp = false;
    CaptureTest::SetUp();
  }
};

TEST_F(CaptureTest, NormalStartOpensPreparesAndHandsOverHeaderA) {
  EXPECT_EQ(device.calls, (Calls{"GetNumDevs", "Query 6000", "Open 6000", "Prepare A", "Prepare B",
                                 "AddBuffer A", "Start"}));
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_NE(WaveInHandle, nullptr);
  EXPECT_EQ(*WaveInHandle, device.OpenHandle());
  EXPECT_EQ(device.Held(), Calls{"A"});
  EXPECT_FALSE(BufferBQueued);
  for (WAVEHDR* h : {HeaderA, HeaderB}) {
    EXPECT_EQ(h->dwBufferLength, 2048u);
    EXPECT_EQ(h->dwLoops, 1u);
    EXPECT_EQ(h->dwUser, 0u);
  }
  EXPECT_EQ(HeaderA->lpData, reinterpret_cast<char*>(BufferA));
  EXPECT_EQ(HeaderB->lpData, reinterpret_cast<char*>(BufferB));
}

TEST_F(CaptureTest, BuffersAlternateStrictlyAndTheOtherGoesInBeforeTheAnalysis) {
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const bool aWasHeld = i % 2 == 0;
    ASSERT_EQ(device.Held(), Calls{aWasHeld ? "A" : "B"});
    device.calls.clear();
    const int bin = 1 + i % 200;
    FillAndDeliver(Tone(bin));
    // The other header went to the device, and only it.
    EXPECT_EQ(device.calls, (Calls{aWasHeld ? "AddBuffer B" : "AddBuffer A", "Start"}));
    EXPECT_EQ(device.Held(), Calls{aWasHeld ? "B" : "A"});
    EXPECT_EQ(BufferBQueued, aWasHeld);
    // The block just given back was analysed.
    EXPECT_NEAR(MagBuf[bin], 511.98, 0.05);
  }
}

TEST_F(CaptureSetUpTest, NoDeviceGivesTheFiveBoxesInOrderAndTheWindowStillRuns) {
  device.devices = 0;
  CreateForm();
  const std::vector<std::string> expected = {kNoDevice, kFormat, kOpen, kPrepare, kPrepare};
  EXPECT_EQ(boxes.Texts(), expected);
  for (const auto& b : boxes.boxes) {
    EXPECT_EQ(b.caption, "Error");
    EXPECT_EQ(b.flags, MB_OK);
  }
  EXPECT_TRUE(Form1->Timer1->Active());
  EXPECT_EQ(WaterfallPalette[255], RGB(255, 32, 32));  // the furniture was drawn
  ASSERT_NE(WaveInHandle, nullptr);
  EXPECT_EQ(*WaveInHandle, 0u);
  boxes.boxes.clear();
  CloseForm();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(WaveInHandle, nullptr);
  EXPECT_EQ(HeaderA, nullptr);
}

TEST_F(CaptureSetUpTest, RefusedRateFailedOpenAndFailedPrepares) {
  struct Case {
    const char* name;
    std::function<void(FakeWaveIn&)> script;
    std::vector<std::string> boxes;
    Calls held;
  };
  const std::vector<Case> table = {
      {"refused rate", [](FakeWaveIn& d) { d.refusedRates = {6000}; }, {kFormat, kOpen, kPrepare, kPrepare}, {}},
      {"failed open", [](FakeWaveIn& d) { d.failOpen = true; }, {kOpen, kPrepare, kPrepare}, {}},
      {"failed prepare A", [](FakeWaveIn& d) { d.failPrepare = {"A"}; }, {kPrepare}, {}},
      {"failed prepare B", [](FakeWaveIn& d) { d.failPrepare = {"B"}; }, {kPrepare}, {"A"}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    FakeWaveIn fresh;
    RecordedBoxes seen;
    c.script(fresh);
    CreateForm();
    EXPECT_EQ(seen.Texts(), c.boxes);
    EXPECT_EQ(fresh.Held(), c.held);
    EXPECT_EQ(fresh.calls.back(), "Start");
    CloseForm();
    delete Form1;
    Form1 = nullptr;
    EXPECT_EQ(WaveInHandle, nullptr);
  }
}

TEST_F(CaptureSetUpTest, FailedPrepareOfBStopsRecordingAfterTheFirstBlock) {
  device.failPrepare = {"B"};
  CreateForm();
  FillAndDeliver(Tone(5));
  EXPECT_NEAR(MagBuf[5], 511.98, 0.05);
  EXPECT_TRUE(device.Held().empty());
  EXPECT_FALSE(device.Fill(Tone(6).data()));
}

// The display's tick falls on a block as it comes (the timer's own ticks
// wait while blocks come); a notification that brings no block brings none.
TEST_F(CaptureTest, ABlockBringsItsTickAtOnceAndARefusedNotificationNone) {
  const int row = WaterfallRow;
  device.Post(*WaveInHandle, HeaderB);  // B is not in the device
  FakeWaveIn::Deliver();
  EXPECT_EQ(WaterfallRow, row);
  EXPECT_LE(Form1->Timer1->RemainingMs(), static_cast<int>(Form1->Timer1->Interval()));
  FillAndDeliver(Tone(9));
  EXPECT_EQ(WaterfallRow, row + 1);
  EXPECT_GT(Form1->Timer1->RemainingMs(), static_cast<int>(Form1->Timer1->Interval()));
}

TEST_F(CaptureTest, NotificationsOfAClosedDeviceChangeNothing) {
  FillAndDeliver(Tone(7));  // B is now in the device
  WAVEHDR* oldA = HeaderA;
  WAVEHDR* oldB = HeaderB;
  const HWAVEIN oldHandle = *WaveInHandle;
  const std::vector<float> before(MagBuf + 1, MagBuf + 512);

  // After CloseCapture, the reset's own notification and any other.
  Form1->CloseCapture();
  device.Post(oldHandle, oldA);
  device.Post(oldHandle, oldB);
  device.calls.clear();
  FakeWaveIn::Deliver();
  EXPECT_TRUE(device.calls.empty());
  EXPECT_EQ(std::vector<float>(MagBuf + 1, MagBuf + 512), before);
}

TEST_F(CaptureTest, LateNotificationAfterARestartIsRefusedAlsoAtReusedAddressesAndHandles) {
  for (bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "reused handle" : "new handle");
    device.reuseHandles = reuse;
    FillAndDeliver(Tone(9));  // B in the device
    const HWAVEIN oldHandle = *WaveInHandle;
    WAVEHDR* oldA = HeaderA;
    Restart("8000");  // the reset posts B's return; it waits in the queue
    // The new headers may take the freed addresses; name the new A with the
    // old handle, as a late message could.
    device.Post(oldHandle, HeaderA);
    device.Post(oldHandle, oldA);
    device.calls.clear();
    FakeWaveIn::Deliver();
    EXPECT_TRUE(device.calls.empty());
    EXPECT_FALSE(BufferBQueued);
    EXPECT_EQ(device.Held(), Calls{"A"});
    // The new device's own first block starts the alternation with A.
    FillAndDeliver(Tone(11));
    EXPECT_TRUE(BufferBQueued);
    EXPECT_NEAR(MagBuf[11], 511.98, 0.05);
  }
}

TEST_F(CaptureTest, NotificationForAHeaderThatIsNotDoneIsRefused) {
  device.Post(*WaveInHandle, HeaderA);  // A is in the device, not done
  device.calls.clear();
  FakeWaveIn::Deliver();
  EXPECT_TRUE(device.calls.empty());
  EXPECT_FALSE(BufferBQueued);
}

TEST_F(CaptureTest, CloseCaptureUnpreparesBeforeClosingAndTwiceIsHarmless) {
  FillAndDeliver(Tone(3));
  device.calls.clear();
  Form1->CloseCapture();
  EXPECT_EQ(device.calls, (Calls{"Reset", "Unprepare A", "Unprepare B", "Close"}));
  EXPECT_EQ(device.closes, 1);
  EXPECT_EQ(WaveInHandle, nullptr);
  EXPECT_EQ(HeaderA, nullptr);
  EXPECT_EQ(HeaderB, nullptr);
  device.calls.clear();
  Form1->CloseCapture();  // frees nothing twice (the sanitizer build checks)
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(CaptureTest, RestartGivesNewRecordsAndOnlyHeaderAInTheDevice) {
  FillAndDeliver(Tone(3));
  WaterfallRow = 17;
  device.calls.clear();
  Restart("48000");
  EXPECT_EQ(device.calls, (Calls{"Reset", "Unprepare A", "Unprepare B", "Close", "GetNumDevs", "Query 48000",
                                 "Open 48000", "Prepare A", "Prepare B", "AddBuffer A", "Start"}));
  EXPECT_EQ(device.Held(), Calls{"A"});
  EXPECT_FALSE(BufferBQueued);
  EXPECT_EQ(WaterfallRow, 0);
  EXPECT_EQ(SampleRate, 48000u);
}
}  // namespace
