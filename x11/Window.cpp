/*
 * Chooses or creates the window to draw on, checks that it can show the frames, and fills in the
 * window, visual, depth, graphics context and size in State. OpenWindow reads the window's
 * attributes first, because the visual check, the pixel size and the starting size are all taken
 * from them. It relies on the X error handlers being installed already, since it reads
 * g_windowGone. ReadWindowSize later refreshes only the size, which the main loop compares with
 * the show's to decide on a restart.
 */
#include "x11/Window.h"

#include <X11/Xutil.h>
#include <cstdio>
#include <cstring>

#include "x11/ScreenPixelSize.h"
#include "x11/XErrors.h"

namespace {

const char* VisualClassName(int visualClass)
{
    switch (visualClass) {
    case StaticGray:
        return "StaticGray";
    case GrayScale:
        return "GrayScale";
    case StaticColor:
        return "StaticColor";
    case PseudoColor:
        return "PseudoColor";
    case TrueColor:
        return "TrueColor";
    case DirectColor:
        return "DirectColor";
    default:
        return "unknown";
    }
}

bool VisualUsable(const State& state)
{
    XVisualInfo pattern;
    // VisualIDMask makes Xlib match on this field alone, so the rest of the pattern may stay
    // unset.
    pattern.visualid = XVisualIDFromVisual(state.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(state.display, VisualIDMask, &pattern, &count);
    if (info == nullptr) {
        std::fprintf(stderr, "skyvale: the window's visual is not known to the server\n");
        return false;
    }
    // Copied out first, because XFree releases the array that info points to.
    const int visualClass = info[0].c_class;
    XFree(info);
    const bool deepEnough = state.depth == 15 || state.depth == 16 || state.depth == 24 ||
                            state.depth == 30 || state.depth == 32;
    if (visualClass != TrueColor || !deepEnough) {
        std::fprintf(stderr,
                     "skyvale: the window's visual is %s of depth %d; only TrueColor of depth 15, "
                     "16, 24, 30 or 32 can be drawn\n",
                     VisualClassName(visualClass), state.depth);
        return false;
    }
    return true;
}

Window CreateOwnWindow(State& state)
{
    Display* display = state.display;
    const int screen = DefaultScreen(display);
    const unsigned long black = BlackPixel(display, screen);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(state.options.width),
        static_cast<unsigned>(state.options.height), 0, black, black);
    XStoreName(display, window, "Skyvale");
    XClassHint classHint;
    // XClassHint holds plain char pointers, so the names are writable arrays and not string
    // literals.
    char name[] = "skyvale";
    char className[] = "Skyvale";
    classHint.res_name = name;
    classHint.res_class = className;
    XSetClassHint(display, window, &classHint);
    XSizeHints sizeHints;
    std::memset(&sizeHints, 0, sizeof sizeHints);
    sizeHints.flags = PSize;
    sizeHints.width = state.options.width;
    sizeHints.height = state.options.height;
    XSetWMNormalHints(display, window, &sizeHints);
    state.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // A window manager's close then arrives as a ClientMessage carrying this atom, which
    // HandleEvent turns into quit.
    XSetWMProtocols(display, window, &state.deleteWindow, 1);
    return window;
}

} // namespace

int OpenWindow(State& state)
{
    switch (state.options.target) {
    case OwnWindow:
        state.window = CreateOwnWindow(state);
        break;
    case RootWindow:
        state.window = DefaultRootWindow(state.display);
        break;
    case DaemonWindow:
    case GivenWindow:
        state.window = static_cast<Window>(state.options.windowId);
        break;
    }

    XWindowAttributes attributes;
    // The call waits for the server's reply, so an error for a wrong ID has reached OnXError
    // before g_windowGone is read.
    if (XGetWindowAttributes(state.display, state.window, &attributes) == 0 || g_windowGone) {
        // Said, not passed over: a wrong ID must not look like a show that ended at once.
        std::fprintf(stderr, "skyvale: there is no window %#lx%s\n", state.window,
                     state.options.target == DaemonWindow ? " (named by $XSCREENSAVER_WINDOW)"
                                                          : "");
        return 1;
    }
    // Refused before XCreateGC, which fails with BadMatch on such a window.
    if (attributes.c_class == InputOnly) {
        std::fprintf(stderr,
                     "skyvale: the window %#lx is InputOnly: it takes input but shows nothing\n",
                     state.window);
        return 1;
    }
    state.visual = attributes.visual;
    state.depth = attributes.depth;
    if (!VisualUsable(state)) {
        return 1;
    }
    // Settled before the show starts, because StartShow divides by the scale: a window 1920 wide
    // at scale 2 gets a frame 960 wide.
    if (state.options.scale == AutoScale) {
        state.options.scale = PixelSizeOfScreen(state.display, state.window, attributes);
    }
    long events = StructureNotifyMask | ExposureMask;
    if (state.options.target == OwnWindow) {
        events |= KeyPressMask;
    }
    // Selected before the window is mapped, so that its first Expose is not missed.
    XSelectInput(state.display, state.window, events);
    state.gc = XCreateGC(state.display, state.window, 0, nullptr);
    if (state.options.target == OwnWindow) {
        XMapWindow(state.display, state.window);
    }
    state.windowWidth = attributes.width;
    state.windowHeight = attributes.height;
    return -1;
}

void ReadWindowSize(State& state)
{
    XWindowAttributes attributes;
    // On failure the old size stays, so no restart follows; a BadWindow error sets g_windowGone,
    // which ends the loop on its next pass.
    if (XGetWindowAttributes(state.display, state.window, &attributes) != 0) {
        state.windowWidth = attributes.width;
        state.windowHeight = attributes.height;
    }
}
