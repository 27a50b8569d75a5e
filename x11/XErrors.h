#pragma once

#include <X11/Xlib.h>

// What Xlib's error handlers found, read by the loop.
// The window was destroyed under the display (the daemon's window, as the daemon ends it).
extern bool g_windowGone;
// Any other error: the display says it and ends with status 1.
extern bool g_fatalError;

// Installs the handlers for the connection's errors. A broken connection ends the process at
// once: with status 0 after a stop signal (the daemon's server went first), else 1.
void InstallXErrorHandlers();
