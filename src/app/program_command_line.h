// The window program's command line, read before anything opens a display, so that `--help` and
// `--version` answer on a machine without one. `--help` prints the usage on standard output and
// `--version` the release, both ending the run with status 0; an unknown option, or an option
// without its value, is named on standard error and ends it with status 2. Qt's own options
// (-platform, -display, ...) are let through for the application to take.
#pragma once

#include <optional>

namespace zel {

// Reads the arguments; nullopt when the program is to run, else the status to end with.
std::optional<int> ReadProgramCommandLine(int argc, char** argv);

}  // namespace zel
