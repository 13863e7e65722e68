/*
 * Returns the release number the build supplies through ZEL_VERSION.
 */
#include "platform/program_version.h"

namespace zel {

const char* ProgramVersion() { return ZEL_VERSION; }

}  // namespace zel
