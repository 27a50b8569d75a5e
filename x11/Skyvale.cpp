// skyvale: the firework display on X11. It draws where the daemon's displays draw (a window of
// its own, the root window, the daemon's window or a window given by ID), ticks at the tick
// period against a deadline clock, and presents at most 60 frames a second through a
// shared-memory image, or a plain one where the server offers no shared memory.
//
// The display's state is one State, handed to each step; the image it sends is SharedImage's,
// and when to tick and when to compose is Schedule's. Only what a handler must reach without
// an argument of ours is process-wide: the signal's flag and wake-up pipe, and what Xlib's
// error handler found.

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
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
#include <sys/resource.h>
#include <unistd.h>

#include "front/SurfaceLimit.h"
#include "show/Display.h"
#include "x11/Convert.h"
#include "x11/Options.h"
#include "x11/Overlay.h"
#include "x11/PixelSize.h"
#include "x11/Schedule.h"
#include "x11/SharedImage.h"

namespace {

constexpr int BadInput = 1;

// After a signal the display leaves within this time whatever the server does: the loop sends
// no more requests and waits for no reply, and a call already waiting inside Xlib for a server
// that does not answer is cut short by the stop timer.
constexpr long StopGraceNanoseconds = 80000000;

volatile std::sig_atomic_t g_stopRequested = 0;
int g_wakePipe[2] = {-1, -1};
timer_t g_stopTimer;
bool g_stopTimerMade = false;

// What the X error handler found, read by the loop.
bool g_windowGone = false;
bool g_fatalError = false;

// Ticks and frames counted from a clock value on, with the CPU time used by then.
struct Counts {
    int64_t ticks = 0;
    int64_t frames = 0;
    int64_t since = 0;
    double cpuSince = 0;
};

// Everything the display knows, handed to each of its steps.
struct State {
    Options options;

    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    Atom deleteWindow = 0;
    int completionType = -1; // the ShmCompletion event's type, -1 without shared memory
    bool quit = false;       // q, Escape or the close of its own window

    // The image that frames are converted into, its pixel layout prepared for converting, and
    // per block of it whether it is black: what the next conversion may leave alone.
    SharedImage image;
    Converter converter;
    unsigned char* blackBlocks = nullptr; // BlocksPerRow(frameWidth) x frameHeight, or null
    // The lit-tile map of the frame in the image, valid when shownKnown is set: every tile it
    // calls unlit is black in the image, and its blocks are flagged black. A frame is brought
    // up to date and sent in the bands of tiles lit in it or in this map.
    unsigned char* shownTiles = nullptr; // tileColumns x tileRows, or null
    int tileColumns = 0;
    int tileRows = 0;
    bool shownKnown = false;
    TileBand* bands = nullptr; // MostChangedRuns of the frame's tiles
    // The image must be sent again as it is: the window was exposed, or the show started afresh.
    bool repaint = false;
    // Only what changed is converted and sent; the whole image is sent now and then all the
    // same, in case something else drew on the window (the daemon's window is not only ours).
    int64_t nextWholePut = 0;

    // The size the show was started at, and the size the window was last seen to have.
    int showWidth = 0;
    int showHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    // The engine's frame: the show's size divided by the scale, at least 1 on each side.
    int frameWidth = 0;
    int frameHeight = 0;

    x11::Schedule schedule;
    bool frameReady = false; // composed, not sent yet

    Counts total;
    Counts recent; // for the --fps overlay, started again every second
    char overlay[96] = "";
};

extern "C" void RequestStop(int)
{
    const int saved = errno;
    g_stopRequested = 1;
    const char wake = 1;
    if (write(g_wakePipe[1], &wake, 1) < 0) {
        // The pipe is full, so the main loop is already due to wake.
    }
    if (g_stopTimerMade) {
        itimerspec grace = {};
        grace.it_value.tv_nsec = StopGraceNanoseconds;
        timer_settime(g_stopTimer, 0, &grace, nullptr);
    }
    errno = saved;
}

// The stop timer ran out: the loop is stuck in a call to a server that does not answer.
extern "C" void EndNow(int)
{
    _exit(0);
}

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

int64_t Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * x11::Second + now.tv_nsec;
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
    action.sa_handler = EndNow;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    g_stopTimerMade = timer_create(CLOCK_MONOTONIC, &expiry, &g_stopTimer) == 0;

    action.sa_handler = RequestStop;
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

bool VisualUsable(const State& state)
{
    XVisualInfo pattern;
    pattern.visualid = XVisualIDFromVisual(state.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(state.display, VisualIDMask, &pattern, &count);
    if (info == nullptr) {
        std::fprintf(stderr, "skyvale: the window's visual is not known to the server\n");
        return false;
    }
    const int visualClass = info[0].c_class;
    XFree(info);
    const bool deepEnough =
        state.depth == 15 || state.depth == 16 || state.depth == 24 || state.depth == 32;
    if (visualClass != TrueColor || !deepEnough) {
        std::fprintf(stderr,
                     "skyvale: the window's visual is %s of depth %d; only TrueColor of depth 15, "
                     "16, 24 or 32 can be drawn\n",
                     VisualClassName(visualClass), state.depth);
        return false;
    }
    return true;
}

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

// The pixel size where --scale does not fix it: from the desktop's Xft.dpi where it is set
// (among the resources the server held when the display connected), else from the monitor's
// physical width. Picked once, when the display starts.
int PixelSizeOfScreen(const State& state, const XWindowAttributes& attributes)
{
    const char* xftDpi = nullptr;
    XrmDatabase database = nullptr;
    char* resources = XResourceManagerString(state.display);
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
    if (xftDpi == nullptr) {
        MonitorUnder(state.display, state.window, attributes, pixels, millimetres);
    }
    const int size = AutoPixelSize(xftDpi, pixels, millimetres);
    if (database != nullptr) {
        XrmDestroyDatabase(database);
    }
    return size;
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
    XSetWMProtocols(display, window, &state.deleteWindow, 1);
    return window;
}

// A new image at the size, in the pixel layout of the window's visual and black, as the frame
// of no tick is (--frames 0 shows it).
bool StartImage(State& state, int width, int height)
{
    if (!CreateImage(state.display, state.visual, state.depth, width, height, state.completionType,
                     state.image)) {
        std::fprintf(stderr, "skyvale: no memory for a %dx%d image\n", width, height);
        return false;
    }
    XImage* image = state.image.image;
    PixelLayout layout;
    layout.bitsPerPixel = image->bits_per_pixel;
    layout.msbFirst = image->byte_order == MSBFirst;
    layout.redMask = static_cast<uint32_t>(state.visual->red_mask);
    layout.greenMask = static_cast<uint32_t>(state.visual->green_mask);
    layout.blueMask = static_cast<uint32_t>(state.visual->blue_mask);
    layout.fillBits = 0;
    layout.fillBits = FillBitsOfDepth(state.depth, layout);
    if (!LayoutSupported(layout)) {
        std::fprintf(stderr,
                     "skyvale: the window's visual has %d bits per pixel with masks %#x, %#x, "
                     "%#x, which cannot be drawn\n",
                     layout.bitsPerPixel, layout.redMask, layout.greenMask, layout.blueMask);
        return false;
    }
    PrepareConverter(layout, state.converter);
    std::memset(image->data, 0,
                static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
    if (layout.fillBits != 0) {
        for (int y = 0; y < height; ++y) {
            unsigned char* row = reinterpret_cast<unsigned char*>(image->data) +
                                 static_cast<long>(y) * image->bytes_per_line;
            for (int x = 0; x < width; ++x) {
                StorePixel(layout, layout.fillBits, row + x * layout.bitsPerPixel / 8);
            }
        }
    }
    state.nextWholePut = 0;
    return true;
}

// Starts the show at the window's size: a new image, the display started afresh at the
// window's size divided by the scale, the schedule from now. The seed given on the command
// line is used again, so a show of a given seed and size is always the same; without one the
// clock gives a new seed. False, with one line said, when the memory for the image or the
// frame cannot be had: a show that cannot draw must not run on as a black window.
bool StartShow(State& state, int width, int height)
{
    if (width > MaxSurfaceSide || height > MaxSurfaceSide) {
        std::fprintf(stderr, "skyvale: the window is %dx%d; at most %d on each side can be drawn\n",
                     width, height, MaxSurfaceSide);
        return false;
    }
    StopDisplay();
    DestroyImage(state.display, state.image, true);
    if (!StartImage(state, width, height)) {
        return false;
    }
    const int scale = state.options.scale;
    state.showWidth = width;
    state.showHeight = height;
    state.frameWidth = width / scale > 0 ? width / scale : 1;
    state.frameHeight = height / scale > 0 ? height / scale : 1;
    if (StartDisplay(state.frameWidth, state.frameHeight,
                     state.options.seedGiven ? state.options.seed : SeedFromClock()) == 0) {
        std::fprintf(stderr, "skyvale: no memory for a %dx%d frame\n", state.frameWidth,
                     state.frameHeight);
        return false;
    }
    std::free(state.blackBlocks);
    state.blackBlocks = static_cast<unsigned char*>(
        std::calloc(static_cast<size_t>(BlocksPerRow(state.frameWidth)) *
                        static_cast<size_t>(state.frameHeight),
                    1));
    const DisplayFrame frame = CurrentFrame();
    const size_t tiles =
        static_cast<size_t>(frame.tileColumns) * static_cast<size_t>(frame.tileRows);
    std::free(state.shownTiles);
    std::free(state.bands);
    state.shownTiles = static_cast<unsigned char*>(std::calloc(tiles > 0 ? tiles : 1, 1));
    const int runs = MostChangedRuns(frame.tileColumns, frame.tileRows);
    state.bands = static_cast<TileBand*>(
        std::calloc(runs > 0 ? static_cast<size_t>(runs) : 1, sizeof(TileBand)));
    state.tileColumns = frame.tileColumns;
    state.tileRows = frame.tileRows;
    state.shownKnown = false;
    if (state.blackBlocks == nullptr || state.shownTiles == nullptr || state.bands == nullptr) {
        std::fprintf(stderr, "skyvale: no memory for a %dx%d frame\n", state.frameWidth,
                     state.frameHeight);
        return false;
    }
    x11::StartSchedule(state.schedule, Now());
    state.frameReady = false;
    state.repaint = true;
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

// Repaint requests and size changes are only noted here; the loop acts on them once all
// queued events are read, so that a storm of them costs one restart.
void HandleEvent(State& state, XEvent& event)
{
    switch (event.type) {
    case ConfigureNotify:
        if (event.xconfigure.window == state.window) {
            state.windowWidth = event.xconfigure.width;
            state.windowHeight = event.xconfigure.height;
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == state.window) {
            g_windowGone = true;
        }
        break;
    case Expose:
        if (event.xexpose.window == state.window && event.xexpose.count == 0) {
            state.repaint = true;
        }
        break;
    case KeyPress:
        if (state.options.target == OwnWindow && IsOwnKey(event.xkey)) {
            state.quit = true;
        }
        break;
    case ClientMessage:
        if (state.options.target == OwnWindow &&
            static_cast<Atom>(event.xclient.data.l[0]) == state.deleteWindow) {
            state.quit = true;
        }
        break;
    default:
        if (event.type == state.completionType) {
            NoteCompletion(state.image, event);
        }
        break;
    }
}

void ReadEvents(State& state)
{
    while (XPending(state.display) > 0) {
        XEvent event;
        XNextEvent(state.display, &event);
        HandleEvent(state, event);
    }
}

// The daemon's window and the root window change size with the screen (a monitor added, the
// resolution changed); their size is also read now and then in case no ConfigureNotify tells.
void ReadWindowSize(State& state)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(state.display, state.window, &attributes) != 0) {
        state.windowWidth = attributes.width;
        state.windowHeight = attributes.height;
    }
}

void StartCounts(Counts& counts, int64_t now)
{
    counts = Counts();
    counts.since = now;
    counts.cpuSince = CpuSeconds();
}

void FormatCounts(const Counts& counts, int64_t now, char* text, size_t size)
{
    const double seconds =
        static_cast<double>(now - counts.since) / static_cast<double>(x11::Second);
    const double cpu = seconds > 0 ? (CpuSeconds() - counts.cpuSince) / seconds * 100.0 : 0.0;
    std::snprintf(text, size, "%.1f ticks/s  %.1f frames/s  CPU %.0f%%",
                  seconds > 0 ? static_cast<double>(counts.ticks) / seconds : 0.0,
                  seconds > 0 ? static_cast<double>(counts.frames) / seconds : 0.0, cpu);
}

// The puts of one present, sent as they come but one behind, so that only the last asks for
// the shared put's completion: the server handles a client's requests in order, so the image
// may be written again once the last is done.
struct Puts {
    ImageArea held = {0, 0, 0, 0};
    bool sending = true; // false: the areas are not sent (the whole image goes instead)
};

void SendHeld(State& state, Puts& puts, bool last)
{
    const ImageArea area = puts.held;
    puts.held = ImageArea{0, 0, 0, 0};
    if (area.width > 0 && area.height > 0) {
        PutImage(state.display, state.window, state.gc, state.image, area.x, area.y,
                 static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), last);
    }
}

void Send(State& state, Puts& puts, ImageArea area)
{
    if (!puts.sending || area.width <= 0 || area.height <= 0) {
        return;
    }
    SendHeld(state, puts, false);
    puts.held = area;
}

// Marks the tiles under an area of the frame as lit in the image's map, so that the next
// frame's bands take them in.
void ForgetTiles(State& state, const DisplayFrame& frame, ImageArea area)
{
    if (frame.tileWidth <= 0 || frame.tileHeight <= 0 || area.width <= 0 || area.height <= 0) {
        return;
    }
    const int firstColumn = area.x / frame.tileWidth;
    const int endColumn = (area.x + area.width - 1) / frame.tileWidth + 1;
    const int firstRow = area.y / frame.tileHeight;
    const int endRow = (area.y + area.height - 1) / frame.tileHeight + 1;
    for (int row = firstRow; row < endRow && row < frame.tileRows; ++row) {
        for (int column = firstColumn; column < endColumn && column < frame.tileColumns; ++column) {
            state.shownTiles[static_cast<size_t>(row) * frame.tileColumns + column] = 1;
        }
    }
}

// Brings the image up to the engine's last frame and sends what changed: the bands of tile
// rows lit in this frame or in the one the image held (front/ChangedTiles), each converted and
// sent as the rectangle of blocks written in it; without a usable map, the whole frame's.
void ConvertFrame(State& state, const DisplayFrame& frame, Puts& puts)
{
    XImage* image = state.image.image;
    const FrameView view = {
        frame.bits,
        frame.width,
        frame.height,
        frame.stride,
        {frame.litTiles, frame.tileWidth, frame.tileHeight, frame.tileColumns, frame.tileRows}};
    const ImageView target = {reinterpret_cast<unsigned char*>(image->data), image->bytes_per_line,
                              image->width, image->height, state.options.scale};
    // The map must be the one the state's map and runs were made for.
    if (!MapCoversFrame(view.tiles, frame.width, frame.height) ||
        frame.tileColumns != state.tileColumns || frame.tileRows != state.tileRows) {
        state.shownKnown = false;
        Send(state, puts, ConvertChanges(state.converter, view, target, state.blackBlocks));
        return;
    }
    const int count = PlanChangedRuns(frame.litTiles, state.shownKnown ? state.shownTiles : nullptr,
                                      frame.tileColumns, frame.tileRows, state.bands);
    for (int i = 0; i < count; ++i) {
        const ImageArea part = BandPixels(state.bands[i], frame.tileWidth, frame.tileHeight,
                                          frame.width, frame.height);
        Send(state, puts, ConvertChanges(state.converter, view, target, state.blackBlocks, part));
    }
    std::memcpy(state.shownTiles, frame.litTiles,
                static_cast<size_t>(frame.tileColumns) * static_cast<size_t>(frame.tileRows));
    state.shownKnown = true;
}

// Converts the engine's last frame into the image (with the overlay on top when asked) and
// sends what changed to the window, or only puts the whole image again when frameIsNew is
// false.
void Present(State& state, bool frameIsNew, int64_t now)
{
    XImage* image = state.image.image;
    Puts puts;
    // Now and then the whole image, in case something else drew on the window.
    const bool whole = !frameIsNew || now >= state.nextWholePut;
    puts.sending = !whole;
    if (frameIsNew) {
        const DisplayFrame frame = CurrentFrame();
        const int scale = state.options.scale;
        if (frame.bits != nullptr && frame.width == state.frameWidth &&
            frame.height == state.frameHeight) {
            ConvertFrame(state, frame, puts);
        }
        if (state.overlay[0] != '\0') {
            // In the bottom left corner of the frame's part of the image, which the conversion
            // writes over: the rest of a window that the scale does not divide stays black.
            const int coveredWidth =
                state.frameWidth * scale < image->width ? state.frameWidth * scale : image->width;
            const int coveredHeight = state.frameHeight * scale < image->height
                                          ? state.frameHeight * scale
                                          : image->height;
            const ImageArea box =
                DrawOverlay(state.overlay, coveredHeight >= 720 ? 2 : 1, state.converter.layout,
                            reinterpret_cast<unsigned char*>(image->data), image->bytes_per_line,
                            coveredWidth, coveredHeight);
            // The box is not the frame's: the next conversion must write over it.
            const int left = box.x / scale;
            const int top = box.y / scale;
            const ImageArea under = {left, top, (box.x + box.width + scale - 1) / scale - left,
                                     (box.y + box.height + scale - 1) / scale - top};
            ForgetBlocks(state.blackBlocks, state.frameWidth, state.frameHeight, under);
            if (state.shownKnown) {
                ForgetTiles(state, frame, under);
            }
            Send(state, puts, box);
        }
        if (whole) {
            state.nextWholePut = now + x11::Second;
        }
    }
    if (whole) {
        puts.held = ImageArea{0, 0, image->width, image->height};
    }
    SendHeld(state, puts, true);
}

// Waits until the deadline (a clock value; -1 for none), an event from the server or a
// signal, whichever comes first.
void WaitUntil(State& state, int64_t deadline)
{
    if (XEventsQueued(state.display, QueuedAlready) > 0) {
        return;
    }
    pollfd watched[2];
    watched[0].fd = ConnectionNumber(state.display);
    watched[0].events = POLLIN;
    watched[1].fd = g_wakePipe[0];
    watched[1].events = POLLIN;
    timespec timeout;
    timespec* timeoutPointer = nullptr;
    if (deadline >= 0) {
        const int64_t left = deadline - Now();
        if (left <= 0) {
            return;
        }
        timeout.tv_sec = static_cast<time_t>(left / x11::Second);
        timeout.tv_nsec = static_cast<long>(left % x11::Second);
        timeoutPointer = &timeout;
    }
    ppoll(watched, 2, timeoutPointer, nullptr);
    char drained[16];
    while (read(g_wakePipe[0], drained, sizeof drained) > 0) {
    }
}

// Runs the ticks that the schedule says are due: all but the last without drawing, and the
// last composed when the schedule says so, so that every frame shown is exactly the engine's
// frame of its tick.
void RunTicks(State& state, int64_t now)
{
    const x11::TickPlan plan = x11::PlanTicks(state.schedule, now, state.frameReady);
    if (plan.ticks == 0) {
        return;
    }
    for (int64_t i = 1; i < plan.ticks; ++i) {
        AdvanceFrame();
    }
    if (plan.composeLast) {
        ComposeFrame();
        state.frameReady = true;
    } else {
        AdvanceFrame();
    }
    state.total.ticks += plan.ticks;
    state.recent.ticks += plan.ticks;
}

// The main loop: events, the window's size, the ticks due, and a composed frame sent once the
// previous image has reached the server.
int RunShow(State& state)
{
    const bool watchSize =
        state.options.target == RootWindow || state.options.target == DaemonWindow;
    state.schedule.period = static_cast<int64_t>(state.options.delay) * 1000;
    state.schedule.frames = state.options.frames;
    int64_t nextSizeCheck = Now() + x11::Second;
    StartCounts(state.total, Now());
    state.recent = state.total;

    for (;;) {
        ReadEvents(state);
        if (g_stopRequested || state.quit || g_windowGone || g_fatalError) {
            break;
        }
        const int64_t now = Now();
        if (watchSize && now >= nextSizeCheck) {
            ReadWindowSize(state);
            nextSizeCheck = now + x11::Second;
            continue;
        }
        if (state.windowWidth != state.showWidth || state.windowHeight != state.showHeight) {
            if (!StartShow(state, state.windowWidth, state.windowHeight)) {
                return 1;
            }
            continue;
        }

        RunTicks(state, now);

        if ((state.frameReady || state.repaint) && !state.image.putPending) {
            if (state.frameReady && state.options.fps && now - state.recent.since >= x11::Second) {
                FormatCounts(state.recent, now, state.overlay, sizeof state.overlay);
                StartCounts(state.recent, now);
            }
            Present(state, state.frameReady, now);
            if (state.frameReady) {
                ++state.total.frames;
                ++state.recent.frames;
            }
            state.frameReady = false;
            state.repaint = false;
        }

        int64_t deadline = x11::NextTickTime(state.schedule);
        if (watchSize && (deadline < 0 || nextSizeCheck < deadline)) {
            deadline = nextSizeCheck;
        }
        WaitUntil(state, deadline);
    }

    if (state.options.fps) {
        const int64_t now = Now();
        char text[96];
        FormatCounts(state.total, now, text, sizeof text);
        std::fprintf(
            stderr, "skyvale: %lld ticks, %lld frames shown in %.3f s: %s\n",
            static_cast<long long>(state.total.ticks), static_cast<long long>(state.total.frames),
            static_cast<double>(now - state.total.since) / static_cast<double>(x11::Second), text);
    }
    return g_fatalError ? 1 : 0;
}

// Connects to the window that the options name and prepares to draw on it; the exit status
// when that cannot be done, else -1.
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
    if (XGetWindowAttributes(state.display, state.window, &attributes) == 0 || g_windowGone) {
        // Said, not passed over: a wrong ID must not look like a show that ended at once.
        std::fprintf(stderr, "skyvale: there is no window %#lx%s\n", state.window,
                     state.options.target == DaemonWindow ? " (named by $XSCREENSAVER_WINDOW)"
                                                          : "");
        return 1;
    }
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
    if (state.options.scale == AutoScale) {
        state.options.scale = PixelSizeOfScreen(state, attributes);
    }
    long events = StructureNotifyMask | ExposureMask;
    if (state.options.target == OwnWindow) {
        events |= KeyPressMask;
    }
    XSelectInput(state.display, state.window, events);
    state.gc = XCreateGC(state.display, state.window, 0, nullptr);
    if (state.options.target == OwnWindow) {
        XMapWindow(state.display, state.window);
    }
    state.windowWidth = attributes.width;
    state.windowHeight = attributes.height;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    State state;
    const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
    if (daemonWindow != nullptr && daemonWindow[0] == '\0') {
        daemonWindow = nullptr;
    }
    char error[256];
    if (!ParseOptions(argc, argv, daemonWindow, state.options, error, sizeof error)) {
        std::fprintf(stderr, "skyvale: %s (see --help)\n", error);
        return BadInput;
    }
    if (state.options.help) {
        return PrintUsage(stdout) && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (state.options.version) {
        return std::printf("skyvale %s\n", kVersion) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!InstallSignals()) {
        std::fprintf(stderr, "skyvale: cannot make a pipe: %s\n", std::strerror(errno));
        return 1;
    }

    state.display = XOpenDisplay(nullptr);
    if (state.display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "skyvale: cannot open the X display %s\n",
                     name != nullptr ? name : "(DISPLAY is not set)");
        return 1;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnIoError);
    state.completionType = CompletionEventType(state.display);

    int status = OpenWindow(state);
    if (status < 0) {
        status = StartShow(state, state.windowWidth, state.windowHeight) ? RunShow(state) : 1;
    }
    StopDisplay();
    // After a signal nothing more is asked of the server, which may not be answering (the
    // daemon's server stopped): closing the display would wait for its reply. The kernel
    // closes the connection, and the server frees what was ours when it reads the end.
    const bool tellServer = !g_stopRequested;
    DestroyImage(state.display, state.image, tellServer);
    std::free(state.blackBlocks);
    std::free(state.shownTiles);
    std::free(state.bands);
    if (tellServer) {
        if (state.gc != nullptr) {
            XFreeGC(state.display, state.gc);
        }
        XCloseDisplay(state.display);
    }
    return status;
}
