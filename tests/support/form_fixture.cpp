/*
 * Brings the program's globals to a known state around each test and builds and destroys the main
 * window in between. SetUp resets before creating the form; TearDown closes it, lets its posted
 * messages arrive, deletes it and resets again.
 */
#include "form_fixture.h"

#include <algorithm>
#include <cstring>

#include "application.h"
#include "program_state.h"

void ResetProgramState() {
  std::fill(std::begin(ReBuf), std::end(ReBuf), 0.0f);
  std::fill(std::begin(ImBuf), std::end(ImBuf), 0.0f);
  std::fill(std::begin(MagBuf), std::end(MagBuf), 0.0f);
  std::fill(std::begin(BufferA), std::end(BufferA), 0);
  std::fill(std::begin(BufferB), std::end(BufferB), 0);
  std::fill(std::begin(WaterfallPalette), std::end(WaterfallPalette), 0u);
  WaveInHandle = nullptr;
  HeaderA = HeaderB = nullptr;
  BufferBQueued = false;
  WaterfallRow = 0;
  WaterfallRowsWritten = 0;
  SampleRate = 0;
  Paused = false;
  InputEnded = false;
  Sensitivity = 0.1f;
}

void FormTest::SetUp() {
  ResetProgramState();
  if (createOnSetUp) CreateForm();
}

void CreateFormAtRate(const char* rate) {
  Form1 = new TForm1();
  // With signals blocked, setting the text runs no change handler before DoCreate.
  Form1->cmBoxRate->blockSignals(true);
  Form1->cmBoxRate->setEditText(QString::fromLatin1(rate));
  Form1->cmBoxRate->blockSignals(false);
  Application->MainForm = Form1;
  Application->HandleEvent([] { Form1->DoCreate(); });
}

void FormTest::CreateForm(const char* rate) {
  Application->MainForm = nullptr;
  if (rate == nullptr) Application->CreateForm(Form1);
  else CreateFormAtRate(rate);
}

void FormTest::CloseForm() { Form1->close(); }

void FormTest::TearDown() {
  if (Form1) {
    Form1->close();
    // Messages posted during the close must be handled while the form still exists.
    FakeWaveIn::Deliver();
    delete Form1;
    Form1 = nullptr;
  }
  Application->MainForm = nullptr;
  // Records of a capture left open by a test that bypassed the window.
  delete WaveInHandle;
  delete HeaderA;
  delete HeaderB;
  // Comes after the deletes, since it nulls the pointers they use.
  ResetProgramState();
}
