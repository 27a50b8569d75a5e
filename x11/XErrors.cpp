#include "x11/XErrors.h"

#include <cstdio>
#include <unistd.h>

#include "x11/Signals.h"

bool g_windowGone = false;
bool g_fatalError = false;

namespace {

extern "C" int OnXError(Display* display, XErrorEvent* error)
{
    // The daemon destroys its window right after it asks the display to end: requests already
    // on their way then fail with these, and the display ends quietly.
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        g_windowGone = true;
        return 0;
    }
    char text[160];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "skyvale: X error: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    g_fatalError = true;
    return 0;
}

extern "C" int OnIoError(Display*)
{
    std::fprintf(stderr, "skyvale: lost the connection to the X display\n");
    _exit(g_stopRequested ? 0 : 1);
}

} // namespace

void InstallXErrorHandlers()
{
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnIoError);
}
