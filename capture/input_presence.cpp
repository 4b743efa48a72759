// The input going away and coming back while the device is open (and a
// recording played as the input coming to its end): the
// window says so in its caption, and while nothing arrives the views show
// no sound rather than the last block again.
#include <algorithm>
#include <iterator>

#include "form1.h"
#include "program_state.h"
#include "wave_in.h"

namespace {
bool FromOpenDevice(const TMessage& message) {
  return WaveInHandle != nullptr && *WaveInHandle != 0 && message.WParam == *WaveInHandle;
}
}  // namespace

void TForm1::ShowInputPresence(bool present) {
  ShowCaption(present ? InputCaption() : QString::fromUtf8(kNoInputCaption));
  if (!present) ShowNoSound();
}

void TForm1::ShowNoSound() {
  // The device gives its buffers back filled, so clearing them here touches
  // nothing it writes to.
  std::fill(std::begin(BufferA), std::end(BufferA), std::int16_t{0});
  std::fill(std::begin(BufferB), std::end(BufferB), std::int16_t{0});
  std::fill(std::begin(MagBuf), std::end(MagBuf), 0.0f);
  toneBlockKept = false;  // no tone is shown from sound that has gone
  if (toneShown) ToneTick();
}

void TForm1::MMWimInputLost(TMessage& Message) {
  if (!FromOpenDevice(Message)) return;
  ShowInputPresence(false);
  Message.Result = 1;
}

void TForm1::MMWimInputBack(TMessage& Message) {
  if (!FromOpenDevice(Message)) return;
  // A recording that had ended plays again after a jump back.
  InputEnded = false;
  ShowInputPresence(true);
  Message.Result = 1;
}

void TForm1::MMWimInputEnded(TMessage& Message) {
  if (!FromOpenDevice(Message)) return;
  InputEnded = true;
  // As when the live input goes away, the views show no sound; the caption
  // says that the recording has ended (and not, on the way, that the input
  // is gone).
  ShowNoSound();
  ShowCaption(InputCaption() + QString::fromUtf8(" – konec záznamu"));
  Message.Result = 1;
}
