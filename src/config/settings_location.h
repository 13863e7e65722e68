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
// it, the store puts it there.
//
// The machine's state folder, one for every operator of the machine: the closing's record of a copy
// in progress, the lock that lets one closing run at a time, and the run log.
//   - ZEL_CONFIG_ROOT set: that root followed by the state directory (below);
//   - the program installed: the state directory, /var/lib/zel for the package (made by the
//     package: owner root, group zel-operadores, mode 2770, so that what one operator writes there
//     the others can read and replace);
//   - anywhere else: the folder of the Admin.ini in use.
//
// Every directory returned ends with "/"; an empty text means the directory is unknown (no /proc).
#pragma once

#include <string>

namespace zel {

// True when the executable lies in the install bindir the build was configured for.
bool RunningInstalled();

// The directory of Admin.ini and of the credentials file.
std::string SettingsDirectory();

// The directory where the cash-register maintenance program is looked for.
std::string SiblingProgramDirectory();

// The machine's state folder (above) for the Admin.ini at `ini_path`.
std::string MachineStateDirectory(const std::string& ini_path);

}  // namespace zel
