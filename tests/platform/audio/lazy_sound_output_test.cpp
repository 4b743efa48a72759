// The program's output is made only when a recording first plays: a live
// session makes none (no worker thread, the sound libraries not quieted
// for it), and a close before any open makes none either.
#include <gtest/gtest.h>

#include "lazy_sound_output.h"

namespace {
class CountedOutput : public SoundOutput {
 public:
  explicit CountedOutput(int& opens) : opens_(opens) {}
  std::shared_ptr<PlaybackQueue> Open(std::uint32_t rate, bool) override {
    ++opens_;
    return std::make_shared<PlaybackQueue>(rate);
  }
  std::shared_ptr<PlaybackQueue> Opened() override { return nullptr; }
  void Close() override {}

 private:
  int& opens_;
};

TEST(LazySoundOutput, IsMadeAtTheFirstOpenAndOnce) {
  int made = 0, opens = 0;
  LazySoundOutput output([&] {
    ++made;
    return std::make_unique<CountedOutput>(opens);
  });
  output.Close();
  EXPECT_EQ(output.Opened(), nullptr);
  EXPECT_EQ(made, 0);
  EXPECT_NE(output.Open(48000, true), nullptr);
  EXPECT_NE(output.Open(6000, true), nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(opens, 2);
}
}  // namespace
