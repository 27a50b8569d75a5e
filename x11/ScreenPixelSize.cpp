#include "x11/ScreenPixelSize.h"

#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include "x11/PixelSize.h"

namespace {

// The width of the monitor under the window's centre, in pixels and millimetres, as XRandR
// reports it; both stay 0 where it reports no monitor there and none at all (a server without
// the extension, or one older than its monitors).
void MonitorUnder(Display* display, Window window, const XWindowAttributes& attributes, int& pixels,
                  int& millimetres)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
        !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
        return;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, attributes.root, True, &count);
    if (monitors == nullptr) {
        return;
    }
    // The monitor under the centre; else the primary one; else the first.
    const XRRMonitorInfo* chosen = count > 0 ? &monitors[0] : nullptr;
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary && chosen == &monitors[0]) {
            chosen = &monitors[i];
        }
    }
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
            chosen = &m;
            break;
        }
    }
    if (chosen != nullptr) {
        pixels = chosen->width;
        millimetres = chosen->mwidth;
    }
    XRRFreeMonitors(monitors);
}

} // namespace

// The pixel size where --scale does not fix it: from the desktop's Xft.dpi where it is set
// (among the resources the server held when the display connected), else from the monitor's
// physical width. Picked once, when the display starts.
int PixelSizeOfScreen(Display* display, Window window, const XWindowAttributes& attributes)
{
    const char* xftDpi = nullptr;
    XrmDatabase database = nullptr;
    char* resources = XResourceManagerString(display);
    if (resources != nullptr) {
        XrmInitialize();
        database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value;
        if (database != nullptr &&
            XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) != 0 &&
            value.addr != nullptr && value.size > 0 && value.addr[value.size - 1] == '\0') {
            xftDpi = value.addr;
        }
    }
    int pixels = 0;
    int millimetres = 0;
    // A value that is no number counts as none: the monitor decides then.
    int dpi = 0;
    if (xftDpi == nullptr || !ReadDpiResource(xftDpi, dpi)) {
        MonitorUnder(display, window, attributes, pixels, millimetres);
    }
    const int size = AutoPixelSize(xftDpi, pixels, millimetres);
    if (database != nullptr) {
        XrmDestroyDatabase(database);
    }
    return size;
}
