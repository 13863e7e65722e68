// Waiting for a slow peer without freezing the window: the blocking work runs on a worker thread
// while the user-interface thread runs a local event loop, so the window repaints and its timers
// tick; for that time the application shows a busy cursor and drops the operator's input (mouse,
// keyboard, wheel, touch, shortcuts and the window manager's close request), which would otherwise
// start other work in the middle of this one or wait in the queue to act after it.
//
// The work must not touch widgets or anything the user-interface thread uses meanwhile. An error
// it raises is raised again on the calling thread once the worker has ended; the call returns
// only after the worker has ended.
#pragma once

#include <functional>

namespace zel {

void WaitWithoutInput(const std::function<void()>& work);

}  // namespace zel
