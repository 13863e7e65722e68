/*
 * Frees unused heap memory, then pumps the host's pending events.
 */
#include "platform/working_set.h"

#include <malloc.h>

namespace zel {

void TrimWorkingSet(UiHost& ui) {
  malloc_trim(0);
  ui.ProcessPendingEvents();
}

}  // namespace zel
