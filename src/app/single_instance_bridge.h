// Connects the single-instance guard to the main window on Qt's event loop: while this copy holds
// the instance name, a later copy's request brings the window to the front (restored when
// minimised, else raised and activated). The requests are served when the loop runs or events are
// pumped; nothing runs in the background.
#pragma once

#include "app/fechamento_window.h"
#include "platform/single_instance.h"

namespace zel {

// Watches `guard`'s request descriptor for the window's lifetime; does nothing when this copy does
// not hold the name. Both objects must outlive the window's event handling.
void ServeBringToFrontRequests(SingleInstanceGuard& guard, TFrmFechamento& window);

}  // namespace zel
