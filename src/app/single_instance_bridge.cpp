/*
 * Hooks the guard's request descriptor into Qt's loop: readable input calls HandlePendingRequests,
 * whose handler raises the window. The window owns and deletes the notifier.
 */
#include "app/single_instance_bridge.h"

#include <QSocketNotifier>

namespace zel {

void ServeBringToFrontRequests(SingleInstanceGuard& guard, TFrmFechamento& window) {
  if (guard.RequestFd() < 0) return;
  guard.SetBringToFrontHandler([&window] { window.BringToFront(); });
  auto* notifier = new QSocketNotifier(guard.RequestFd(), QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window,
                   [&guard] { guard.HandlePendingRequests(); });
}

}  // namespace zel
