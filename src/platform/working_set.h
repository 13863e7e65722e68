// Memory trim at start-up: returns the process's unused heap memory to the system, then handles
// the pending window events. Never fails and never reports anything.
#pragma once

#include "platform/ui_host.h"

namespace zel {

void TrimWorkingSet(UiHost& ui = CurrentUiHost());

}  // namespace zel
