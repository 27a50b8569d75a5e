#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "front/ShowOptions.h"

// The command line of skyvale, the X11 display, read into plain values before any connection
// to the display is made. Its conventions are those of the daemon's own displays. Every option
// is declared once, in the table of Options.cpp, which both the parser and the usage text read.

// Where the show is drawn.
enum DrawTarget {
    OwnWindow,    // a window of its own, which ends on q, Escape or the window manager's close
    RootWindow,   // the screen's root window
    DaemonWindow, // the window that $XSCREENSAVER_WINDOW names
    GivenWindow,  // the window that --window-id names
};

// The show's options (front/ShowOptions.h; a scale of AutoScale is picked from the screen's dots
// per inch, x11/PixelSize.h), and where it is drawn. The own window's size, which the option
// table gives a default, is 0 here: ParseOptions starts from the table's.
struct Options : ShowOptions {
    DrawTarget target = OwnWindow;
    unsigned long windowId = 0; // for DaemonWindow and GivenWindow
    int width = 0;              // size of the own window
    int height = 0;
};

// Fills options from argv[1..argc-1]. daemonWindow is the value of $XSCREENSAVER_WINDOW, or
// null when it is not set. On bad input it writes one line (no newline) into error and returns
// false; options must then not be used. A --help (or -h) anywhere wins over every other word,
// and then a --version.
//
// Where it draws: --window-id wins over everything; then --root (on the daemon's window when
// daemonWindow is given, else on the root window); then an explicit --window; then the daemon's
// window when daemonWindow is given; else a window of its own.
bool ParseOptions(int argc, const char* const* argv, const char* daemonWindow, Options& options,
                  char* error, size_t errorSize);

// Writes the usage text, built from the option table, ending with a newline. False when it
// could not be written.
bool PrintUsage(std::FILE* out);
