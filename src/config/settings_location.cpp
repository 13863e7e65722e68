#include "config/settings_location.h"

#include <cstdlib>

#include "platform/executable_path.h"

#ifndef ZEL_INSTALL_BINDIR
#error "ZEL_INSTALL_BINDIR must be set by the build"
#endif

namespace zel {

namespace {

std::string WithSlash(std::string directory) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace

bool RunningInstalled() {
  const std::string directory = ExecutableDirectory();
  return !directory.empty() && directory == WithSlash(ZEL_INSTALL_BINDIR);
}

std::string SettingsDirectory() {
  const char* root = std::getenv("ZEL_CONFIG_ROOT");
  if (root != nullptr && *root != '\0') {
    std::string prefix(root);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    return WithSlash(prefix + ZEL_CONFIG_DIR);
  }
  if (RunningInstalled()) return WithSlash(ZEL_CONFIG_DIR);
  return ExecutableDirectory();
}

std::string SiblingProgramDirectory() {
  if (RunningInstalled()) return WithSlash(ZEL_SIBLING_DIR);
  return ExecutableDirectory();
}

}  // namespace zel
