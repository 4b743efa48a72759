// The command line of the headless command, a recording's waterfall and
// measures:
//   ormelin --waterfall OUT.bmp|OUT.png FILE [--sensitivity S|auto] [--page SECONDS] [--threads N]
//   ormelin --spectrum OUT.csv FILE, --peaks OUT.csv FILE, alone or with --waterfall
//           and each other, [--from SECONDS] [--to SECONDS]
//   ormelin --waterfall DIR/ FILE... [--format png|bmp], --spectrum DIR/, --peaks DIR/
//           [the same options]
// (each option also as --name=value; "--" ends the options).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "recording_waterfall.h"

// Nothing when the command line does not ask for the export; otherwise the
// request, or what is wrong with it in one line.
std::optional<std::variant<RecordingWaterfallRequest, std::string>> ReadWaterfallOptions(int argc,
                                                                                        const char* const* argv);
