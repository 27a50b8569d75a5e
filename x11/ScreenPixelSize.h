#pragma once

#include <X11/Xlib.h>

// The pixel size where --scale does not fix it: from the desktop's Xft.dpi where it is set
// (among the resources the server held when the display connected), else from the monitor's
// physical width. Picked once, when the display starts.
int PixelSizeOfScreen(Display* display, Window window, const XWindowAttributes& attributes);
