#pragma once

#include "x11/State.h"

// The window the display draws on, as its options name it: its own (mapped, closed by q,
// Escape or the window manager), the root window, the daemon's or one given by ID.

// Connects to the window that the options name and prepares to draw on it: the visual checked,
// the events selected, the pixel size picked where --scale left it to the screen. The exit
// status when that cannot be done, with one line said; else -1.
int OpenWindow(State& state);

// The daemon's window and the root window change size with the screen (a monitor added, the
// resolution changed); their size is also read now and then in case no ConfigureNotify tells.
void ReadWindowSize(State& state);
