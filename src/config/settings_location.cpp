/*
 * Chooses the settings directory, the machine state directory and the sibling program directory.
 * The choice depends on ZEL_CONFIG_ROOT, then on whether the executable sits in the bindir the
 * build was configured for, and otherwise on the executable's folder or Admin.ini's folder. The
 * root from the environment is consulted for settings and state but not for the sibling program.
 */
#include "config/settings_location.h"

#include <cstdlib>

#include "platform/executable_path.h"

#ifndef ZEL_INSTALL_BINDIR
#error "ZEL_INSTALL_BINDIR must be set by the build"
#endif
#ifndef ZEL_STATE_DIR
#error "ZEL_STATE_DIR must be set by the build"
#endif

namespace zel {

namespace {

std::string WithSlash(std::string directory) {
  // An empty text stays empty, so an unknown directory does not become "/".
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return directory;
}

// ZEL_CONFIG_ROOT without its trailing slashes; empty when not set.
std::string ConfigRoot() {
  const char* root = std::getenv("ZEL_CONFIG_ROOT");
  std::string prefix(root == nullptr ? "" : root);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

}  // namespace

bool RunningInstalled() {
  const std::string directory = ExecutableDirectory();
  // An unknown executable directory never counts as installed.
  return !directory.empty() && directory == WithSlash(ZEL_INSTALL_BINDIR);
}

std::string SettingsDirectory() {
  if (const std::string root = ConfigRoot(); !root.empty()) return WithSlash(root + ZEL_CONFIG_DIR);
  if (RunningInstalled()) return WithSlash(ZEL_CONFIG_DIR);
  return ExecutableDirectory();
}

std::string MachineStateDirectory(const std::string& ini_path) {
  if (const std::string root = ConfigRoot(); !root.empty()) return WithSlash(root + ZEL_STATE_DIR);
  if (RunningInstalled()) return WithSlash(ZEL_STATE_DIR);
  const std::string::size_type slash = ini_path.rfind('/');
  // "conf/Admin.ini" gives "conf/", and a bare "Admin.ini" with no slash gives "./".
  return slash == std::string::npos ? std::string("./") : ini_path.substr(0, slash + 1);
}

std::string SiblingProgramDirectory() {
  if (RunningInstalled()) return WithSlash(ZEL_SIBLING_DIR);
  return ExecutableDirectory();
}

}  // namespace zel
