// The recording device: opening it, keeping BufferA and BufferB alternating
// through it one at a time, and closing it.
#include "form1.h"
#include "message_box.h"
#include "program_state.h"
#include "wave_in.h"

namespace {
constexpr DWORD kBlockBytes = kBlockSamples * sizeof(std::int16_t);

void ShowError(HWND window, const char* text) {
  MessageBox(window, QString::fromUtf8(text), QStringLiteral("Error"), MB_OK);
}

WAVEHDR* NewHeader(std::int16_t* buffer) {
  auto* header = new WAVEHDR{};
  header->lpData = reinterpret_cast<char*>(buffer);
  header->dwBufferLength = kBlockBytes;
  header->dwLoops = 1;
  return header;
}
}  // namespace

void TForm1::OpenCapture() {
  if (waveInGetNumDevs() == 0) ShowError(Handle(), "Žádné záznamové zařízení není k dispozici!");

  PCMWAVEFORMAT format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = SampleRate;
  format.nAvgBytesPerSec = SampleRate * 2u;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;

  if (waveInOpen(nullptr, 0, &format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
    ShowError(Handle(), "Zařízení nepodporuje požadovaný formát!");

  WaveInHandle = new HWAVEIN(0);
  const bool opened = waveInOpen(WaveInHandle, 0, &format, reinterpret_cast<DWORD_PTR>(Handle()), 0,
                                 CALLBACK_WINDOW) == MMSYSERR_NOERROR;
  // Without a device nothing will arrive: the caption says so.
  ShowInputPresence(opened);
  if (!opened) ShowError(Handle(), "Nemohu vytvořit PlayHandle!");

  HeaderA = NewHeader(BufferA);
  HeaderB = NewHeader(BufferB);
  if (waveInPrepareHeader(*WaveInHandle, HeaderA, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
    ShowError(Handle(), "Chyba při přípravě hlavičky!");
  if (waveInPrepareHeader(*WaveInHandle, HeaderB, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
    ShowError(Handle(), "Chyba při přípravě hlavičky!");
}

void TForm1::StartCapture() {
  BufferBQueued = false;
  WaterfallRow = 0;
  InputEnded = false;
  PlaybackHeld = false;
  waveInAddBuffer(WaveInHandle ? *WaveInHandle : 0, HeaderA, sizeof(WAVEHDR));
  waveInStart(WaveInHandle ? *WaveInHandle : 0);
}

void TForm1::MMWimData(TMessage& Message) {
  if (WaveInHandle == nullptr || HeaderA == nullptr || HeaderB == nullptr) return;
  // Act only on the return of the header the device holds now. A notification
  // that a reset of an earlier device posted names a header that is not in
  // the device, or one that is not done; its record may be gone, so it is
  // compared by address only.
  WAVEHDR* held = BufferBQueued ? HeaderB : HeaderA;
  if (Message.WParam != *WaveInHandle || reinterpret_cast<WAVEHDR*>(Message.LParam) != held ||
      (held->dwFlags & WHDR_DONE) == 0)
    return;

  // The other header goes to the device before the block is analysed.
  WAVEHDR* other = BufferBQueued ? HeaderA : HeaderB;
  const std::int16_t* block = BufferBQueued ? BufferB : BufferA;
  waveInAddBuffer(*WaveInHandle, other, sizeof(WAVEHDR));
  waveInStart(*WaveInHandle);
  BufferBQueued = !BufferBQueued;
  AnalyseBlock(block);
  MeasureBlock(block);
  RecordBlock(block);
  PlaybackBlock();
  Message.Result = 1;
}

void TForm1::CloseCapture() {
  if (WaveInHandle != nullptr) {
    const HWAVEIN handle = *WaveInHandle;
    waveInReset(handle);
    if (HeaderA) waveInUnprepareHeader(handle, HeaderA, sizeof(WAVEHDR));
    if (HeaderB) waveInUnprepareHeader(handle, HeaderB, sizeof(WAVEHDR));
    waveInClose(handle);
  }
  delete WaveInHandle;
  delete HeaderA;
  delete HeaderB;
  WaveInHandle = nullptr;
  HeaderA = nullptr;
  HeaderB = nullptr;
}
