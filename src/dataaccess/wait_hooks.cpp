/*
 * Forwards StartWait and StopWait to the TWaitHooks pointers; while a pointer is unset the call
 * does nothing.
 */
#include "dataaccess/wait_hooks.h"

namespace zel {

void (*TWaitHooks::StartWait)() = nullptr;
void (*TWaitHooks::StopWait)() = nullptr;

void StartWait() {
  if (TWaitHooks::StartWait != nullptr) TWaitHooks::StartWait();
}

void StopWait() {
  if (TWaitHooks::StopWait != nullptr) TWaitHooks::StopWait();
}

}  // namespace zel
