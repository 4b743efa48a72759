// A fresh main window for each test, on the fake device, with message boxes
// recorded: the program state is back at its start values before the window
// is created, and the window is closed and destroyed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "fake_wave_in.h"
#include "form1.h"
#include "recorded_boxes.h"

// Puts every program-wide variable back to its value at process start.
void ResetProgramState();

// Creates Form1 as the entry does, with the rate text holding rate before
// the creation handler runs.
void CreateFormAtRate(const char* rate);

class FormTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates Form1 through the application, as the entry does; with a rate,
  // the rate text holds it before the creation handler runs.
  void CreateForm(const char* rate = nullptr);
  // Closes the window by the title-bar path (runs FormClose).
  void CloseForm();

  FakeWaveIn device;
  RecordedBoxes boxes;
  bool createOnSetUp = true;
};
