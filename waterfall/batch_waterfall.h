// Many recordings' waterfalls at once: ormelin --waterfall DIR/ FILE...
// writes DIR/NAME.png (or .bmp) for each FILE, NAME being its name without
// its extension; --spectrum DIR/ and --peaks DIR/ write DIR/NAME.spectrum.csv
// and DIR/NAME.peaks.csv, alone or beside the images, each file read once
// for all. Names that two files would share, or an output that would
// replace one of the files, are refused before anything is written. The
// work is spread over the cores: a few worker processes take the files one
// at a time, each over its share of the cores, so that each image is made
// and put in place as a single export makes it (the ending signals go to
// the workers too, and each removes what it was making). A file that cannot
// be read or written is named on standard error and the others go on; a
// summary line ends the run, and the exit status is 1 if any failed.
#pragma once

#include <ostream>

#include "recording_waterfall.h"

int ExportWaterfallBatch(const RecordingWaterfallRequest& request, std::ostream& err);
