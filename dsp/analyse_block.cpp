// Turns a captured block into the magnitudes of bins 1 to 511.
#include "block_spectrum.h"
#include "form1.h"
#include "program_state.h"

void TForm1::AnalyseBlock(const std::int16_t* samples) { BlockSpectrum(samples, ReBuf, ImBuf, MagBuf); }
