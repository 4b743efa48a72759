// The program's own command-line options, read before the toolkit starts (so
// that they work without a display): --help and --version. The toolkit's
// options (-platform, -style, -display, ...) are left for it; anything else is
// refused with the usage.
#pragma once

#include <optional>
#include <ostream>

// The exit code when the program should end here (0 after --help or
// --version, 2 for an unknown option or argument); nothing when it should go
// on to open its window.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
