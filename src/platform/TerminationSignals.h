// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Calls `handler` on the main thread, once the event loop runs, whenever the system asks the
// program to end (SIGTERM, SIGINT, SIGHUP on Linux). Windows asks a GUI program through the
// session, which the window hears itself: nothing is installed there. Call once, as soon as the
// application object exists.
void whenAskedToEnd(std::function<void()> handler);
