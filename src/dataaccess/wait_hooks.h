// The process-wide busy-cursor slots called around every connect (of a connection and of a new
// pooled session). None is installed by default, so they do nothing.
#pragma once

namespace zel {

struct TWaitHooks {
  static void (*StartWait)();
  static void (*StopWait)();
};

// Call the installed slot, if any.
void StartWait();
void StopWait();

}  // namespace zel
