// The device's word that its input has gone and is back: the caption says
// which, and while nothing arrives the views show no sound, not the last
// block again.
#include <algorithm>
#include <array>
#include <cmath>

#include "form_fixture.h"
#include "messages.h"
#include "program_state.h"

namespace {
class InputPresenceTest : public FormTest {
 protected:
  void Post(UINT msg, HWAVEIN handle) {
    PostMessage(Form1->Handle(), msg, handle, 0);
    FakeWaveIn::Deliver();
  }
  void FillTone() {
    std::array<std::int16_t, 1024> b;
    for (int n = 0; n < 1024; ++n) b[n] = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 40 * n / 1024.0));
    ASSERT_TRUE(device.Fill(b.data()));
    FakeWaveIn::Deliver();
  }
  static bool AllZero() {
    return std::all_of(std::begin(MagBuf), std::end(MagBuf), [](float m) { return m == 0.0f; }) &&
           std::all_of(std::begin(BufferA), std::end(BufferA), [](std::int16_t s) { return s == 0; }) &&
           std::all_of(std::begin(BufferB), std::end(BufferB), [](std::int16_t s) { return s == 0; });
  }
  static QString Caption() { return Form1->windowTitle(); }
};

TEST_F(InputPresenceTest, LostInputIsSaidInTheCaptionAndClearsTheViewsUntilItIsBack) {
  EXPECT_EQ(Caption(), QString::fromUtf8(kCaption));
  FillTone();
  FillTone();  // B holds samples too now
  ASSERT_GT(MagBuf[40], 100.0f);
  // A word from a device closed since is not this one's.
  Post(MM_WIM_INPUTLOST, device.OpenHandle() + 1);
  EXPECT_EQ(Caption(), QString::fromUtf8(kCaption));
  EXPECT_GT(MagBuf[40], 100.0f);

  Post(MM_WIM_INPUTLOST, device.OpenHandle());
  EXPECT_EQ(Caption(), QString::fromUtf8(kNoInputCaption));
  EXPECT_TRUE(AllZero());
  // The device still holds its buffer: the capture goes on where it was.
  EXPECT_EQ(device.Held().size(), 1u);

  Post(MM_WIM_INPUTBACK, device.OpenHandle() + 1);
  EXPECT_EQ(Caption(), QString::fromUtf8(kNoInputCaption));
  Post(MM_WIM_INPUTBACK, device.OpenHandle());
  EXPECT_EQ(Caption(), QString::fromUtf8(kCaption));
  FillTone();
  EXPECT_GT(MagBuf[40], 100.0f);
}

// No device, nothing arrives: the caption says so from the start; a rate
// that opens brings the usual caption back.
TEST_F(InputPresenceTest, AFailedOpenIsAnInputThatIsNotThere) {
  device.failOpen = true;
  Form1->cmBoxRate->setEditText("8000");
  EXPECT_EQ(Caption(), QString::fromUtf8(kNoInputCaption));
  device.failOpen = false;
  Form1->cmBoxRate->setEditText("11025");
  EXPECT_EQ(Caption(), QString::fromUtf8(kCaption));
}
}  // namespace
