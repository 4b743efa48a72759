// The program's own command-line options, read before the toolkit starts (so
// that they work without a display): --help, --version, --waterfall (which
// does its work here, with no toolkit) and a recording to play, with --loop and --mute.
// The toolkit's options (-platform, -style, -display, ...) are left for it;
// anything else is refused in one line, with where to find the help.
#pragma once

#include <optional>
#include <ostream>
#include <string>

// What the window is to play instead of the live input, if anything.
struct StartRequest {
  std::string recording;
  bool loop = false;
  bool mute = false;  // the recording shown without its sound
  std::string recordTo;  // --record FILE: the live input kept in FILE
};

// The exit code when the program should end here (0 after --help or
// --version, 2 for an unknown option or argument); nothing when it should go
// on to open its window.
// start, when given, receives the recording named on the command line.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     StartRequest* start = nullptr);

// The program's version, as --version gives it ("1.4.0").
std::string ProgramVersion();
