// Start-up and shut-down of the main window.
#include "conversions.h"
#include "form1.h"
#include "program_state.h"
#include "rounding.h"

void TForm1::FormCreate(TObject*) {
  BarCanvas = PaintBox1->Canvas();
  ScopeCanvas = PaintBox2->Canvas();
  // The live input or a recording, whose rate the rate box then shows.
  SelectInput();
  // Anything but a whole number from 1 to 2147483647 is refused here, before the rate in
  // force changes: the display divides by it.
  SampleRate = StrToPositiveInt(cmBoxRate->currentText());
  ClearPeakHold();  // a new rate or a new file: held peaks start afresh
  // One tick per block of 1024 samples.
  Timer1->SetInterval(static_cast<unsigned>(Nearest(1024.0L / static_cast<long double>(SampleRate) * 1000.0L)));
  imgScaleY->SetHeight(imgFFT->Height());
  OpenCapture();
  StartCapture();
  StartRequestedRecorder();
  DrawFurniture();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  CloseCapture();
  StopRecorder({});
}
