// x11-test-window: the tests' side of the X server. It reads a window back into a PPM picture,
// and keeps a window of its own that the tests draw on, resize and destroy.
//
//   x11-test-window grab ID FILE       the window's pixels as binary PPM (P6)
//   x11-test-window close ID           the window manager's close request (WM_DELETE_WINDOW)
//   x11-test-window window WxH [VISUAL] maps a window, prints its ID, then obeys lines on stdin:
//                                      "resize WxH", "destroy"; each answered by "ok". VISUAL
//                                      is the screen's default, TrueColor32, DirectColor24 or
//                                      InputOnly (a window that takes input and shows nothing).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// One channel of a pixel as it is stored, right-aligned.
unsigned Channel(unsigned long pixel, unsigned long mask)
{
    return static_cast<unsigned>((pixel & mask) >> Shift(mask));
}

int Grab(Display* display, Window window, const char* path)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "x11-test-window: XGetImage failed\n");
        return 1;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return 1;
    }
    // Channels of up to 8 bits as bytes (maximum 255), wider ones (depth 30) as two bytes each,
    // most significant first (maximum 1023).
    const unsigned long masks[3] = {attributes.visual->red_mask, attributes.visual->green_mask,
                                    attributes.visual->blue_mask};
    const bool wide =
        (masks[0] | masks[1] | masks[2]) > 0xffffffUL || (masks[0] >> Shift(masks[0])) > 0xff;
    const int sample = wide ? 2 : 1;
    std::fprintf(file, "P6\n%d %d\n%d\n", image->width, image->height, wide ? 1023 : 255);
    std::string row(static_cast<size_t>(image->width) * 3 * sample, '\0');
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            for (int c = 0; c < 3; ++c) {
                const unsigned value = Channel(pixel, masks[c]);
                char* at = &row[static_cast<size_t>(3 * x + c) * sample];
                if (wide) {
                    at[0] = static_cast<char>(value >> 8);
                    at[1] = static_cast<char>(value);
                } else {
                    at[0] = static_cast<char>(value);
                }
            }
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    XDestroyImage(image);
    return std::fclose(file) == 0 ? 0 : 1;
}

int Close(Display* display, Window window)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

bool ReadSize(const char* text, unsigned& width, unsigned& height)
{
    return std::sscanf(text, "%ux%u", &width, &height) == 2 && width > 0 && height > 0;
}

// A window of the screen's default visual, or of another one that the screen offers, as a
// preview pane of another depth would be.
Window CreateWindow(Display* display, unsigned width, unsigned height, const char* visualName)
{
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    if (visualName == nullptr) {
        return XCreateSimpleWindow(display, root, 0, 0, width, height, 0,
                                   WhitePixel(display, screen), WhitePixel(display, screen));
    }
    if (std::strcmp(visualName, "InputOnly") == 0) {
        return XCreateWindow(display, root, 0, 0, width, height, 0, 0, InputOnly, CopyFromParent, 0,
                             nullptr);
    }
    XVisualInfo info;
    const bool found = std::strcmp(visualName, "TrueColor32") == 0
                           ? XMatchVisualInfo(display, screen, 32, TrueColor, &info) != 0
                           : std::strcmp(visualName, "DirectColor24") == 0 &&
                                 XMatchVisualInfo(display, screen, 24, DirectColor, &info) != 0;
    if (!found) {
        return 0;
    }
    XSetWindowAttributes attributes;
    attributes.colormap = XCreateColormap(display, root, info.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = info.red_mask | info.green_mask | info.blue_mask;
    return XCreateWindow(display, root, 0, 0, width, height, 0, info.depth, InputOutput,
                         info.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
}

int KeepWindow(Display* display, const char* size, const char* visualName)
{
    unsigned width = 0;
    unsigned height = 0;
    if (!ReadSize(size, width, height)) {
        std::fprintf(stderr, "x11-test-window: bad size %s\n", size);
        return 2;
    }
    Window window = CreateWindow(display, width, height, visualName);
    if (window == 0) {
        std::fprintf(stderr, "x11-test-window: the screen has no %s visual\n", visualName);
        return 2;
    }
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strncmp(line, "resize ", 7) == 0 && ReadSize(line + 7, width, height)) {
            XResizeWindow(display, window, width, height);
        } else if (std::strcmp(line, "destroy\n") == 0) {
            XDestroyWindow(display, window);
        } else {
            std::fprintf(stderr, "x11-test-window: bad command %s", line);
            return 2;
        }
        XSync(display, False);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11-test-window: cannot open the display\n");
        return 2;
    }
    int status = 2;
    if (argc == 4 && std::strcmp(argv[1], "grab") == 0) {
        status = Grab(display, std::strtoul(argv[2], nullptr, 0), argv[3]);
    } else if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
        status = Close(display, std::strtoul(argv[2], nullptr, 0));
    } else if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "window") == 0) {
        status = KeepWindow(display, argv[2], argc == 4 ? argv[3] : nullptr);
    } else {
        std::fprintf(stderr,
                     "usage: x11-test-window grab ID FILE | close ID | window WxH [VISUAL]\n");
    }
    XCloseDisplay(display);
    return status;
}
