// Where the program finds its settings (Admin.ini and the credentials file beside it) and the
// store's sibling register program.
//
//   - ZEL_CONFIG_ROOT set in the environment (an /etc-like root: a test's temporary folder, or a
//     package unpacked into a throwaway root): that root followed by the configuration directory
//     (below).
//   - the program installed, that is run from the install bindir it was built for (/usr/bin for
//     the Debian package): the configuration directory, /etc/zel/ for the package (the configured
//     sysconfdir followed by "zel/").
//   - anywhere else (a build tree, a copy in a folder of its own): the executable's directory, as
//     on the store's original machines.
//
// The sibling program: beside the executable, except for an installed program, which looks in
// ZEL_SIBLING_DIR (/usr/local/lib/zel/ unless the build says otherwise): the package does not ship
// it, the store puts it there. Every directory returned ends with "/"; an empty text means the
// directory is unknown (no /proc).
#pragma once

#include <string>

namespace zel {

// True when the executable lies in the install bindir the build was configured for.
bool RunningInstalled();

// The directory of Admin.ini and of the credentials file.
std::string SettingsDirectory();

// The directory where the cash-register maintenance program is looked for.
std::string SiblingProgramDirectory();

}  // namespace zel
