#pragma once

#include <csignal>

// The display's stop signals: SIGTERM, SIGINT and SIGHUP ask the loop to end, and wake it
// through a pipe that WaitUntil watches. After a stop is asked the display leaves within a
// short grace whatever the server does: a call already waiting inside Xlib for a server that
// does not answer is cut short by a timer that ends the process.

// Set by a stop signal; the loop sends no more requests once it is.
extern volatile std::sig_atomic_t g_stopRequested;

// Installs the handlers and makes the wake-up pipe. False when the pipe cannot be made.
bool InstallSignals();

// The end of the wake-up pipe to watch; readable after a stop signal.
int WakeDescriptor();
// Empties the wake-up pipe after the loop has woken.
void DrainWakes();
