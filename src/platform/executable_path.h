// Where the running program lives: its full path, directory and file name, read from
// /proc/self/exe (symbolic links resolved, the current directory plays no part).
//
// Each returns the empty text when the kernel cannot tell (no /proc); callers treat that as
// "nothing beside the executable".
#pragma once

#include <string>

namespace zel {

std::string ExecutablePath();
// The directory with a trailing "/", so that a file name can be appended directly.
std::string ExecutableDirectory();
// The file name without its directory.
std::string ExecutableFileName();

}  // namespace zel
