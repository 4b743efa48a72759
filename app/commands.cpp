// The operator's commands: pause, sensitivity, sample rate and exit.
#include "conversions.h"
#include "form1.h"
#include "program_state.h"

void TForm1::Button1Click(TObject*) {
  Paused = !Paused;
  const QString caption = Paused ? QStringLiteral("&Start") : QStringLiteral("&Pause");
  Button1->setText(caption);
  // The button shows the menu item's accelerator but leaves the key to the
  // menu item: with two targets for one key the toolkit would take each
  // press as ambiguous and only move the focus every other time.
  Button1->setShortcut(QKeySequence());
  mnuPause->setText(caption);
}

void TForm1::mnuPauseClick(TObject* Sender) { Button1Click(Sender); }

void TForm1::scrBarAmpChange(TObject*) {
  Sensitivity = static_cast<float>(scrBarAmp->value() / 10.0L);
  SetRightAlignedCaption(lbAmp, FormatOneDecimal(scrBarAmp->value() / 10.0));
}

void TForm1::cmBoxRateChange(TObject* Sender) {
  CloseCapture();
  FormCreate(Sender);
}

void TForm1::Button4Click(TObject*) { Close(); }

void TForm1::mnuExitClick(TObject*) { Close(); }
