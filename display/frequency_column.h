// Where a frequency lands on the window's waterfall, at the rate in force:
// two columns per FFT bin, so i steps of units / 2 Hz lie at
// nearest(i * units * 1024 / SampleRate), divided in extended precision
// (units = 500 for the 250 Hz grid). The window's: the grid rule itself,
// which knows no window, is GridColumn (colouring/waterfall_row.h).
#pragma once

#include "program_state.h"
#include "waterfall_row.h"

inline int FrequencyColumn(int i, int units) { return GridColumn(i, units, SampleRate); }
