// skyvale: the firework display on X11. It draws where the daemon's displays draw (a window of
// its own, the root window, the daemon's window or a window given by ID), ticks at the tick
// period against a deadline clock, and presents at most one frame per display refresh through
// a shared-memory image, or a plain one where the server offers no shared memory.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

#include "show/Display.h"
#include "x11/Convert.h"
#include "x11/Options.h"
#include "x11/Overlay.h"

namespace {

constexpr int BadInput = 1;
constexpr int64_t Second = 1000000000;
// The refresh rate assumed for the display: frames are presented at most this often.
constexpr int64_t RefreshRate = 60;
// Ticks run in one go when catching up, so that events and signals are still seen promptly
// after a long stall.
constexpr int64_t MaxTicksAtOnce = 200;

Options g_options;

volatile std::sig_atomic_t g_stopRequested = 0;
int g_wakePipe[2] = {-1, -1};

Display* g_display = nullptr;
Window g_window = 0;
Visual* g_visual = nullptr;
int g_depth = 0;
GC g_gc = nullptr;
Atom g_deleteWindow = 0;
int g_completionEvent = -1; // the ShmCompletion event's type, -1 without shared memory

// Set by the X error handler and the event handling, read by the main loop.
bool g_windowGone = false;
bool g_fatalError = false;
bool g_quit = false;
bool g_trapErrors = false;
bool g_trappedError = false;
// The image must be sent again as it is: the window was exposed, or the show started afresh.
bool g_repaint = false;

// The image that frames are converted into.
XImage* g_image = nullptr;
XShmSegmentInfo g_shm;
bool g_imageShared = false;
bool g_putPending = false;
PixelLayout g_layout;
// Per block of the image, whether it is black: what the next conversion may leave alone.
std::vector<unsigned char> g_blackBlocks;
// Only what changed is converted and sent; the whole image is sent now and then all the same,
// in case something else drew on the window (the daemon's window is not only ours).
int64_t g_nextWholePut = 0;

// The show's size and the size the window was last seen to have.
int g_showWidth = 0;
int g_showHeight = 0;
int g_windowWidth = 0;
int g_windowHeight = 0;

struct Counts {
    int64_t ticks = 0;
    int64_t frames = 0;
    int64_t since = 0;   // clock value at which counting began
    double cpuSince = 0; // CPU seconds used by then
};

extern "C" void RequestStop(int)
{
    const int saved = errno;
    g_stopRequested = 1;
    const char wake = 1;
    if (write(g_wakePipe[1], &wake, 1) < 0) {
        // The pipe is full, so the main loop is already due to wake.
    }
    errno = saved;
}

extern "C" int OnXError(Display* display, XErrorEvent* error)
{
    if (g_trapErrors) {
        g_trappedError = true;
        return 0;
    }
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

int64_t Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * Second + now.tv_nsec;
}

double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

uint32_t SeedFromClock()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000000u +
                                 static_cast<uint64_t>(now.tv_nsec / 1000));
}

bool InstallSignals()
{
    if (pipe(g_wakePipe) != 0) {
        return false;
    }
    for (int end : g_wakePipe) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int signal : stopSignals) {
        sigaction(signal, &action, nullptr);
    }
    // A broken connection is reported by Xlib's I/O error handler, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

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

void ReportBadVisual(const XVisualInfo& info)
{
    std::fprintf(stderr,
                 "skyvale: the window's visual is %s of depth %d; only TrueColor of depth 24 or "
                 "32 can be drawn\n",
                 VisualClassName(info.c_class), info.depth);
}

bool VisualUsable(Visual* visual, int depth)
{
    XVisualInfo pattern;
    pattern.visualid = XVisualIDFromVisual(visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(g_display, VisualIDMask, &pattern, &count);
    if (info == nullptr) {
        std::fprintf(stderr, "skyvale: the window's visual is not known to the server\n");
        return false;
    }
    XVisualInfo found = info[0];
    found.depth = depth;
    XFree(info);
    if (found.c_class != TrueColor || (depth != 24 && depth != 32)) {
        ReportBadVisual(found);
        return false;
    }
    return true;
}

Window CreateOwnWindow()
{
    const int screen = DefaultScreen(g_display);
    const unsigned long black = BlackPixel(g_display, screen);
    const Window window = XCreateSimpleWindow(
        g_display, RootWindow(g_display, screen), 0, 0, static_cast<unsigned>(g_options.width),
        static_cast<unsigned>(g_options.height), 0, black, black);
    XStoreName(g_display, window, "Skyvale");
    XClassHint classHint;
    char name[] = "skyvale";
    char className[] = "Skyvale";
    classHint.res_name = name;
    classHint.res_class = className;
    XSetClassHint(g_display, window, &classHint);
    XSizeHints sizeHints;
    std::memset(&sizeHints, 0, sizeof sizeHints);
    sizeHints.flags = PSize;
    sizeHints.width = g_options.width;
    sizeHints.height = g_options.height;
    XSetWMNormalHints(g_display, window, &sizeHints);
    g_deleteWindow = XInternAtom(g_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(g_display, window, &g_deleteWindow, 1);
    return window;
}

void DestroyImage()
{
    if (g_image == nullptr) {
        return;
    }
    if (g_imageShared) {
        XShmDetach(g_display, &g_shm);
        shmdt(g_shm.shmaddr);
        g_image->data = nullptr;
    }
    XDestroyImage(g_image);
    g_image = nullptr;
    g_imageShared = false;
    g_putPending = false;
}

// A shared-memory image, or null when the server has no shared memory or refuses to attach
// the segment (a remote display, or a server of another user that may not read it).
XImage* CreateSharedImage(int width, int height)
{
    if (g_completionEvent < 0) {
        return nullptr;
    }
    std::memset(&g_shm, 0, sizeof g_shm);
    XImage* image =
        XShmCreateImage(g_display, g_visual, static_cast<unsigned>(g_depth), ZPixmap, nullptr,
                        &g_shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    g_shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (g_shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    g_shm.shmaddr = static_cast<char*>(shmat(g_shm.shmid, nullptr, 0));
    if (g_shm.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(g_shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    image->data = g_shm.shmaddr;
    g_shm.readOnly = False;
    g_trapErrors = true;
    g_trappedError = false;
    XShmAttach(g_display, &g_shm);
    XSync(g_display, False);
    g_trapErrors = false;
    // Marked for removal now: the segment goes away with the last detach, even after a crash.
    shmctl(g_shm.shmid, IPC_RMID, nullptr);
    if (g_trappedError) {
        shmdt(g_shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        g_completionEvent = -1;
        return nullptr;
    }
    return image;
}

XImage* CreatePlainImage(int width, int height)
{
    XImage* image =
        XCreateImage(g_display, g_visual, static_cast<unsigned>(g_depth), ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return nullptr;
    }
    image->data = static_cast<char*>(
        std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height)));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

bool CreateImage(int width, int height)
{
    g_image = CreateSharedImage(width, height);
    g_imageShared = g_image != nullptr;
    if (g_image == nullptr) {
        g_image = CreatePlainImage(width, height);
    }
    if (g_image == nullptr) {
        std::fprintf(stderr, "skyvale: no memory for a %dx%d image\n", width, height);
        return false;
    }
    g_layout.bitsPerPixel = g_image->bits_per_pixel;
    g_layout.msbFirst = g_image->byte_order == MSBFirst;
    g_layout.redMask = static_cast<uint32_t>(g_visual->red_mask);
    g_layout.greenMask = static_cast<uint32_t>(g_visual->green_mask);
    g_layout.blueMask = static_cast<uint32_t>(g_visual->blue_mask);
    g_layout.fillBits = 0;
    g_layout.fillBits = FillBitsOfDepth(g_depth, g_layout);
    if (!LayoutSupported(g_layout)) {
        std::fprintf(stderr,
                     "skyvale: the window's visual has %d bits per pixel with masks %#x, %#x, "
                     "%#x, which cannot be drawn\n",
                     g_layout.bitsPerPixel, g_layout.redMask, g_layout.greenMask,
                     g_layout.blueMask);
        return false;
    }
    // Black, as the frame of no tick is (--frames 0 shows it).
    std::memset(g_image->data, 0,
                static_cast<size_t>(g_image->bytes_per_line) * static_cast<size_t>(height));
    if (g_layout.fillBits != 0) {
        for (int y = 0; y < height; ++y) {
            unsigned char* row = reinterpret_cast<unsigned char*>(g_image->data) +
                                 static_cast<long>(y) * g_image->bytes_per_line;
            for (int x = 0; x < width; ++x) {
                StorePixel(g_layout, g_layout.fillBits, row + x * g_layout.bitsPerPixel / 8);
            }
        }
    }
    g_blackBlocks.assign(static_cast<size_t>(BlocksPerRow(width)) * static_cast<size_t>(height), 0);
    g_nextWholePut = 0;
    return true;
}

// Starts the show at the window's size: a new image, the display started afresh. The seed
// given on the command line is used again, so a show of a given seed and size is always the
// same; without one the clock gives a new seed.
bool StartShow(int width, int height)
{
    if (width > MaxWindowSide || height > MaxWindowSide) {
        std::fprintf(stderr, "skyvale: the window is %dx%d; at most %d on each side can be drawn\n",
                     width, height, MaxWindowSide);
        return false;
    }
    StopDisplay();
    DestroyImage();
    if (!CreateImage(width, height)) {
        return false;
    }
    g_showWidth = width;
    g_showHeight = height;
    StartDisplay(width, height, g_options.seedGiven ? g_options.seed : SeedFromClock());
    g_repaint = true;
    return true;
}

bool IsOwnKey(XKeyEvent& event)
{
    char text[8];
    KeySym key = NoSymbol;
    const int length = XLookupString(&event, text, sizeof text, &key, nullptr);
    return key == XK_Escape || key == XK_q || key == XK_Q ||
           (length == 1 && (text[0] == 'q' || text[0] == 'Q'));
}

// Repaint requests and size changes are only noted here; the main loop acts on them once all
// queued events are read, so that a storm of them costs one restart.

void HandleEvent(XEvent& event)
{
    switch (event.type) {
    case ConfigureNotify:
        if (event.xconfigure.window == g_window) {
            g_windowWidth = event.xconfigure.width;
            g_windowHeight = event.xconfigure.height;
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == g_window) {
            g_windowGone = true;
        }
        break;
    case Expose:
        if (event.xexpose.window == g_window && event.xexpose.count == 0) {
            g_repaint = true;
        }
        break;
    case KeyPress:
        if (g_options.target == OwnWindow && IsOwnKey(event.xkey)) {
            g_quit = true;
        }
        break;
    case ClientMessage:
        if (g_options.target == OwnWindow &&
            static_cast<Atom>(event.xclient.data.l[0]) == g_deleteWindow) {
            g_quit = true;
        }
        break;
    default:
        if (event.type == g_completionEvent) {
            const XShmCompletionEvent& done = reinterpret_cast<XShmCompletionEvent&>(event);
            // A completion of an image replaced since is none of the current one's business.
            if (g_imageShared && done.shmseg == g_shm.shmseg) {
                g_putPending = false;
            }
        }
        break;
    }
}

void ReadEvents()
{
    while (XPending(g_display) > 0) {
        XEvent event;
        XNextEvent(g_display, &event);
        HandleEvent(event);
    }
}

// The daemon's window and the root window change size with the screen (a monitor added, the
// resolution changed); their size is also read now and then in case no ConfigureNotify tells.
void ReadWindowSize()
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(g_display, g_window, &attributes) != 0) {
        g_windowWidth = attributes.width;
        g_windowHeight = attributes.height;
    }
}

void FormatCounts(const Counts& counts, int64_t now, char* text, size_t size)
{
    const double seconds = static_cast<double>(now - counts.since) / static_cast<double>(Second);
    const double cpu = seconds > 0 ? (CpuSeconds() - counts.cpuSince) / seconds * 100.0 : 0.0;
    std::snprintf(text, size, "%.1f ticks/s  %.1f frames/s  CPU %.0f%%",
                  seconds > 0 ? static_cast<double>(counts.ticks) / seconds : 0.0,
                  seconds > 0 ? static_cast<double>(counts.frames) / seconds : 0.0, cpu);
}

ImageArea Union(ImageArea a, ImageArea b)
{
    if (a.width == 0 || a.height == 0) {
        return b;
    }
    if (b.width == 0 || b.height == 0) {
        return a;
    }
    const int left = a.x < b.x ? a.x : b.x;
    const int top = a.y < b.y ? a.y : b.y;
    const int right = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
    const int bottom = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
    return ImageArea{left, top, right - left, bottom - top};
}

// Converts the engine's last frame into the image (with the overlay on top when asked), or
// only puts the image again when frameIsNew is false, and sends what changed to the window.
void Present(bool frameIsNew, const char* overlay, int64_t now)
{
    const ImageArea whole = {0, 0, g_image->width, g_image->height};
    ImageArea area = whole;
    if (frameIsNew) {
        const DisplayFrame frame = CurrentFrame();
        area = ImageArea{0, 0, 0, 0};
        if (frame.bits != nullptr && frame.width == g_image->width &&
            frame.height == g_image->height) {
            area = ConvertChanges(frame.bits, frame.width, frame.height, frame.stride, g_layout,
                                  reinterpret_cast<unsigned char*>(g_image->data),
                                  g_image->bytes_per_line, g_blackBlocks.data(),
                                  LitTileMap{frame.litTiles, frame.tileWidth, frame.tileHeight,
                                             frame.tileColumns, frame.tileRows});
        }
        if (overlay[0] != '\0') {
            const ImageArea box =
                DrawOverlay(overlay, g_image->height >= 720 ? 2 : 1, g_layout,
                            reinterpret_cast<unsigned char*>(g_image->data),
                            g_image->bytes_per_line, g_image->width, g_image->height);
            // The box is not the frame's: the next conversion must write over it.
            const int blocks = BlocksPerRow(g_image->width);
            for (int y = box.y; y < box.y + box.height; ++y) {
                for (int x = box.x / BlockPixels; x * BlockPixels < box.x + box.width; ++x) {
                    g_blackBlocks[static_cast<size_t>(y) * blocks + x] = 0;
                }
            }
            area = Union(area, box);
        }
        if (now >= g_nextWholePut) {
            area = whole;
            g_nextWholePut = now + Second;
        }
    }
    if (area.width == 0 || area.height == 0) {
        return;
    }
    const unsigned width = static_cast<unsigned>(area.width);
    const unsigned height = static_cast<unsigned>(area.height);
    if (g_imageShared) {
        XShmPutImage(g_display, g_window, g_gc, g_image, area.x, area.y, area.x, area.y, width,
                     height, True);
        g_putPending = true;
    } else {
        XPutImage(g_display, g_window, g_gc, g_image, area.x, area.y, area.x, area.y, width,
                  height);
    }
    XFlush(g_display);
}

// Waits until the deadline (a clock value; 0 for no deadline), an event from the server or a
// signal, whichever comes first.
void WaitUntil(int64_t deadline)
{
    if (XEventsQueued(g_display, QueuedAlready) > 0) {
        return;
    }
    pollfd watched[2];
    watched[0].fd = ConnectionNumber(g_display);
    watched[0].events = POLLIN;
    watched[1].fd = g_wakePipe[0];
    watched[1].events = POLLIN;
    timespec timeout;
    timespec* timeoutPointer = nullptr;
    if (deadline != 0) {
        const int64_t left = deadline - Now();
        if (left <= 0) {
            return;
        }
        timeout.tv_sec = static_cast<time_t>(left / Second);
        timeout.tv_nsec = static_cast<long>(left % Second);
        timeoutPointer = &timeout;
    }
    ppoll(watched, 2, timeoutPointer, nullptr);
    char drained[16];
    while (read(g_wakePipe[0], drained, sizeof drained) > 0) {
    }
}

// The main loop: ticks at the tick period, the first tick of each display refresh composed and
// every other one advanced without drawing, so that every frame shown is exactly the engine's
// frame of its tick. A composed frame is converted and sent once the previous image has
// reached the server.
int RunShow()
{
    const int64_t period = static_cast<int64_t>(g_options.delay) * 1000;
    const int64_t refreshPeriod = Second / RefreshRate;
    const bool watchSize = g_options.target == RootWindow || g_options.target == DaemonWindow;

    int64_t start = Now();
    int64_t nextTick = start;
    int64_t nextPresent = start;
    int64_t nextSizeCheck = start + Second;
    int64_t ticksRun = 0; // a show without --frames runs for ever: no int would do
    bool frameReady = false;

    Counts total;
    total.since = start;
    total.cpuSince = CpuSeconds();
    Counts recent = total;
    char overlay[96] = "";

    for (;;) {
        ReadEvents();
        if (g_stopRequested || g_quit || g_windowGone || g_fatalError) {
            break;
        }
        int64_t now = Now();
        if (watchSize && now >= nextSizeCheck) {
            ReadWindowSize();
            nextSizeCheck = now + Second;
            continue;
        }
        if (g_windowWidth != g_showWidth || g_windowHeight != g_showHeight) {
            if (!StartShow(g_windowWidth, g_windowHeight)) {
                return 1;
            }
            start = Now();
            nextTick = start;
            nextPresent = start;
            ticksRun = 0;
            frameReady = false;
            continue;
        }

        const bool finished = g_options.frames >= 0 && ticksRun >= g_options.frames;
        if (!finished && now >= nextTick) {
            int64_t due = period > 0 ? (now - nextTick) / period + 1 : 1;
            if (g_options.frames >= 0 && due > g_options.frames - ticksRun) {
                due = g_options.frames - ticksRun;
            }
            const bool cut = due > MaxTicksAtOnce;
            if (cut) {
                due = MaxTicksAtOnce;
            }
            const bool lastOfRun = g_options.frames >= 0 && ticksRun + due == g_options.frames;
            // A frame still waiting for the previous image to reach the server is kept: the
            // ticks after it only advance, which leaves the engine's frame as it is.
            const bool compose = !cut && ((!frameReady && now >= nextPresent) || lastOfRun);
            for (int64_t i = 1; i < due; ++i) {
                AdvanceFrame();
            }
            if (compose) {
                ComposeFrame();
                frameReady = true;
                nextPresent = start + ((now - start) / refreshPeriod + 1) * refreshPeriod;
            } else {
                AdvanceFrame();
            }
            ticksRun += due;
            total.ticks += due;
            recent.ticks += due;
            nextTick = period > 0 ? nextTick + due * period : now;
        }

        if ((frameReady || g_repaint) && !g_putPending) {
            if (frameReady && g_options.fps && now - recent.since >= Second) {
                FormatCounts(recent, now, overlay, sizeof overlay);
                recent = Counts();
                recent.since = now;
                recent.cpuSince = CpuSeconds();
            }
            Present(frameReady, overlay, now);
            if (frameReady) {
                ++total.frames;
                ++recent.frames;
            }
            frameReady = false;
            g_repaint = false;
        }

        int64_t deadline = 0;
        if (!(g_options.frames >= 0 && ticksRun >= g_options.frames)) {
            deadline = nextTick;
        }
        if (watchSize && (deadline == 0 || nextSizeCheck < deadline)) {
            deadline = nextSizeCheck;
        }
        WaitUntil(deadline);
    }

    if (g_options.fps) {
        char text[96];
        FormatCounts(total, Now(), text, sizeof text);
        std::fprintf(stderr, "skyvale: %lld ticks, %lld frames shown: %s\n",
                     static_cast<long long>(total.ticks), static_cast<long long>(total.frames),
                     text);
    }
    return g_fatalError ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
    if (daemonWindow != nullptr && daemonWindow[0] == '\0') {
        daemonWindow = nullptr;
    }
    char error[256];
    if (!ParseOptions(argc, argv, daemonWindow, g_options, error, sizeof error)) {
        std::fprintf(stderr, "skyvale: %s\n%s", error, UsageText);
        return BadInput;
    }
    if (g_options.help) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (!InstallSignals()) {
        std::fprintf(stderr, "skyvale: cannot make a pipe: %s\n", std::strerror(errno));
        return 1;
    }

    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "skyvale: cannot open the X display %s\n",
                     name != nullptr ? name : "(DISPLAY is not set)");
        return 1;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnIoError);

    // Asked by name first: Xlib's own query prints a warning when the extension is missing.
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int shmMajor = 0;
    int shmMinor = 0;
    Bool sharedPixmaps = False;
    if (XQueryExtension(g_display, "MIT-SHM", &opcode, &eventBase, &errorBase) &&
        XShmQueryVersion(g_display, &shmMajor, &shmMinor, &sharedPixmaps)) {
        g_completionEvent = XShmGetEventBase(g_display) + ShmCompletion;
    }

    switch (g_options.target) {
    case OwnWindow:
        g_window = CreateOwnWindow();
        break;
    case RootWindow:
        g_window = DefaultRootWindow(g_display);
        break;
    case DaemonWindow:
    case GivenWindow:
        g_window = static_cast<Window>(g_options.windowId);
        break;
    }

    XWindowAttributes attributes;
    if (XGetWindowAttributes(g_display, g_window, &attributes) == 0 || g_windowGone) {
        // The window went away before the display could start: nothing to draw on.
        XCloseDisplay(g_display);
        return 0;
    }
    g_visual = attributes.visual;
    g_depth = attributes.depth;
    if (!VisualUsable(g_visual, g_depth)) {
        XCloseDisplay(g_display);
        return 1;
    }
    long events = StructureNotifyMask | ExposureMask;
    if (g_options.target == OwnWindow) {
        events |= KeyPressMask;
    }
    XSelectInput(g_display, g_window, events);
    g_gc = XCreateGC(g_display, g_window, 0, nullptr);
    if (g_options.target == OwnWindow) {
        XMapWindow(g_display, g_window);
    }

    int status = 1;
    g_windowWidth = attributes.width;
    g_windowHeight = attributes.height;
    if (StartShow(g_windowWidth, g_windowHeight)) {
        status = RunShow();
    }
    StopDisplay();
    DestroyImage();
    XFreeGC(g_display, g_gc);
    XCloseDisplay(g_display);
    return status;
}
