// The release number of the programs (fechamento, zelcheck), as printed by their --version option.
// It is set once, by the build, from the project's version.
#pragma once

namespace zel {

// "MAJOR.MINOR.PATCH", never empty.
const char* ProgramVersion();

}  // namespace zel
