// The points of a confirmed stock closing where the program around it steps in: the machine's
// closing lock is held from the confirmation to the end of the work (never across a box the
// operator may leave open), and the unattended run checks its day once more right before the copy.
// An empty hook does nothing; a hook that raises ends the closing as any error does.
#pragma once

#include <functional>

namespace zel {

struct ClosingHooks {
  // After the operator's Yes, before the preparation and the cleanup of a failed copy.
  std::function<void()> WorkStarts;
  // Under the history table's copy lock, before anything of the copy is written.
  std::function<void()> CopyStarts;
  // After the purge, before the box "O Formulario jà pode ser Fechado" and the notification.
  std::function<void()> WorkEnds;
};

}  // namespace zel
