// skyvale: the firework display on X11. It draws where the daemon's displays draw (a window of
// its own, the root window, the daemon's window or a window given by ID), ticks at the tick
// period against a deadline clock, and presents at most 60 frames a second through a
// shared-memory image, or a plain one where the server offers no shared memory.
//
// The display's state is one State (State.h), handed to each step. This file holds the loop:
// the events, the window's size, the ticks that Schedule says are due, and a present
// (Present.h) once the previous image has reached the server. The window is Window.h's; only
// what a handler must reach without an argument of ours is process-wide: the stop signal's
// flag (Signals.h) and what Xlib's error handlers found (XErrors.h).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/resource.h>

#include "front/ShownText.h"
#include "front/SurfaceLimit.h"
#include "show/Display.h"
#include "x11/Present.h"
#include "x11/Signals.h"
#include "x11/State.h"
#include "x11/Window.h"
#include "x11/XErrors.h"

namespace {

constexpr int BadInput = 1;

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
    StopPresenting(state, true);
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
    if (!StartFrameRecords(state)) {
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
    watched[1].fd = WakeDescriptor();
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
    DrainWakes();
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
        // $DISPLAY is shown escaped, as every other word from outside is: an escape sequence or
        // a bidirectional control in it must not reach the terminal.
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "skyvale: cannot open the X display %s\n",
                     name == nullptr   ? "(DISPLAY is not set)"
                     : name[0] == '\0' ? "(DISPLAY is empty)"
                                       : ShowText(name).text);
        return 1;
    }
    InstallXErrorHandlers();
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
    StopPresenting(state, tellServer);
    if (tellServer) {
        if (state.gc != nullptr) {
            XFreeGC(state.display, state.gc);
        }
        XCloseDisplay(state.display);
    }
    return status;
}
