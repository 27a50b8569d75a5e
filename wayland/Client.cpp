// skyvale-wayland: the firework display as a Wayland client, for an idle daemon such as
// swayidle. One show covers every output: the engine's frame spans the compositor's layout
// (wayland/Layout), and each output has a surface of its own that shows its part of the frame,
// on the layer shell's overlay layer with the keyboard to itself where the compositor offers
// that, else as a full-screen xdg-shell toplevel. The ticks keep the monotonic clock; a frame
// is composed only for a surface whose frame callback came (wayland/Pacing), and only the
// tiles that changed are converted into its shared-memory buffer and sent as damage.
//
// Everything the client knows is one State, handed to each step and reached from the
// listeners through their data pointers. Only the signal's flag and wake-up pipe are
// process-wide, since a handler gets no pointer of ours.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include "front/ChangedTiles.h"
#include "front/MouseRule.h"
#include "front/ShownFrame.h"
#include "show/Display.h"
#include "wayland/Convert.h"
#include "wayland/Damage.h"
#include "wayland/Layout.h"
#include "wayland/Options.h"
#include "wayland/Pacing.h"

namespace {

using wayland::Second;

constexpr int MaxOutputs = 16;
constexpr int MaxSeats = 4;
constexpr int BuffersPerSurface = 2;

volatile std::sig_atomic_t g_stopRequested = 0;
int g_wakePipe[2] = {-1, -1};

struct State;

// One shared-memory buffer of a surface, and what it holds.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false; // attached and not released by the compositor yet
    // What it must be brought up to date in before it is committed again: the tiles lit in
    // the frame it holds and in every frame committed on the surface since. Not known for a
    // new buffer, or when its pixels stand for other frame pixels.
    ShownFrame shown = {nullptr, 0, 0, false, nullptr};
};

// An output, and the surface that shows the show on it.
struct Output {
    State* state = nullptr;
    bool used = false;
    uint32_t name = 0; // the output's global
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    // What the output said, taken at its done event.
    bool described = false;
    int x = 0;
    int y = 0;
    int scale = 1;
    int logicalWidth = 0;
    int logicalHeight = 0;
    int modeWidth = 0;
    int modeHeight = 0;
    // Said but not yet done.
    int pendingX = 0;
    int pendingY = 0;
    int pendingScale = 1;
    int pendingLogicalWidth = 0;
    int pendingLogicalHeight = 0;

    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool closed = false; // the compositor took the surface away
    // Asked when the surface was closed: answered after any removal of the output that came
    // with the close.
    wl_callback* closeCheck = nullptr;
    // The configure to acknowledge, and the size it gave (0 for the client's choice).
    bool configurePending = false;
    uint32_t configureSerial = 0;
    int configuredWidth = 0;
    int configuredHeight = 0;
    int toplevelWidth = 0;
    int toplevelHeight = 0;
    bool configured = false;
    int width = 0; // the surface's size in surface coordinates
    int height = 0;
    int bufferScale = 1;

    // Where it shows the frame, valid when placed.
    bool placed = false;
    wayland::SurfacePart part;
    Buffer buffers[BuffersPerSurface];
    wl_callback* frameCallback = nullptr; // asked for with the last commit
    uint64_t shownFrame = 0;              // the composed frame committed last; 0 for none
    // What the compositor shows: the frame committed last, against which the next commit's
    // damage is told.
    ShownFrame committed = {nullptr, 0, 0, false, nullptr};
};

struct Seat {
    State* state = nullptr;
    bool used = false;
    uint32_t name = 0;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keys = nullptr;
    Output* pointerOutput = nullptr; // the output whose surface the pointer is on
};

struct Counts {
    int64_t ticks = 0;
    int64_t frames = 0;
    int64_t since = 0;
    double cpuSince = 0;
};

struct State {
    wayland::Options options;
    uint32_t seed = 0;

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    uint32_t compositorVersion = 0;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_output_manager_v1* xdgOutputManager = nullptr;
    xkb_context* xkb = nullptr;

    Output outputs[MaxOutputs];
    Seat seats[MaxSeats];

    // The pointer's place when the show began, and the moves counted since (front/MouseRule).
    bool pointerSaved = false;
    int32_t savedX = 0;
    int32_t savedY = 0;
    uint16_t moveCount = 0;

    bool dismissed = false; // a key, a click, a clear move, or the surface's close
    bool failed = false;    // said on stderr: the status is 1
    bool layoutChanged = true;

    // The show: the frame's size, the ticks, and a count of the frames composed (the first
    // being the black frame of the start), which a surface compares with the one it shows.
    bool showStarted = false;
    int frameWidth = 0;
    int frameHeight = 0;
    wayland::Pacing pacing;
    uint64_t composedFrame = 0;

    Counts total;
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
    // A broken connection is seen as a failed read or write, not as a signal; a buffer larger
    // than the file size limit as a failed ftruncate.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}

void Fail(State& state, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Fail(State& state, const char* format, ...)
{
    if (state.failed) {
        return;
    }
    std::fprintf(stderr, "skyvale-wayland: ");
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\n");
    state.failed = true;
}

// ----- buffers

void DestroyBuffer(Buffer& buffer)
{
    if (buffer.buffer != nullptr) {
        wl_buffer_destroy(buffer.buffer);
    }
    if (buffer.pixels != nullptr) {
        munmap(buffer.pixels, buffer.bytes);
    }
    StopShownFrame(buffer.shown);
    buffer = Buffer();
}

extern "C" void OnBufferRelease(void* data, wl_buffer*)
{
    static_cast<Buffer*>(data)->busy = false;
}

const wl_buffer_listener BufferListener = {OnBufferRelease};

// A new buffer of width x height XRGB8888 pixels in shared memory of its own. False, with the
// reason in errno, when the memory cannot be had.
bool CreateBuffer(State& state, Buffer& buffer, int width, int height)
{
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t bytes = stride * static_cast<size_t>(height);
    const int fd = memfd_create("skyvale-wayland", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (bytes > 0x7fffffff || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        const int saved = bytes > 0x7fffffff ? EFBIG : errno;
        close(fd);
        errno = saved;
        return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(state.shm, fd, static_cast<int32_t>(bytes));
    buffer.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                              WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    buffer.pixels = static_cast<uint32_t*>(pixels);
    buffer.bytes = bytes;
    buffer.width = width;
    buffer.height = height;
    buffer.busy = false;
    wl_buffer_add_listener(buffer.buffer, &BufferListener, &buffer);
    return true;
}

// ----- surfaces

void DestroySurface(Output& output)
{
    for (Buffer& buffer : output.buffers) {
        DestroyBuffer(buffer);
    }
    if (output.frameCallback != nullptr) {
        wl_callback_destroy(output.frameCallback);
        output.frameCallback = nullptr;
    }
    if (output.layer != nullptr) {
        zwlr_layer_surface_v1_destroy(output.layer);
        output.layer = nullptr;
    }
    if (output.toplevel != nullptr) {
        xdg_toplevel_destroy(output.toplevel);
        output.toplevel = nullptr;
    }
    if (output.xdgSurface != nullptr) {
        xdg_surface_destroy(output.xdgSurface);
        output.xdgSurface = nullptr;
    }
    if (output.surface != nullptr) {
        wl_surface_destroy(output.surface);
        output.surface = nullptr;
    }
    output.configured = false;
    output.configurePending = false;
    output.placed = false;
    output.shownFrame = 0;
    StopShownFrame(output.committed);
}

extern "C" void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial,
                                 uint32_t width, uint32_t height)
{
    Output& output = *static_cast<Output*>(data);
    output.configurePending = true;
    output.configureSerial = serial;
    output.configuredWidth = static_cast<int>(width > 0x7fff ? 0x7fff : width);
    output.configuredHeight = static_cast<int>(height > 0x7fff ? 0x7fff : height);
}

extern "C" void OnCloseChecked(void* data, wl_callback* callback, uint32_t)
{
    Output& output = *static_cast<Output*>(data);
    wl_callback_destroy(callback);
    output.closeCheck = nullptr;
    // The output is still there: the compositor itself stopped showing the layer, which ends
    // the show as a toplevel's close does.
    output.state->dismissed = true;
}

const wl_callback_listener CloseCheckListener = {OnCloseChecked};

// A compositor that takes an output away closes its layer surface and removes the output's
// global in one go, in either order. Whether this close is the show's end is told by a sync:
// its answer comes after a removal sent with the close, which drops the output and the sync.
extern "C" void OnLayerClosed(void* data, zwlr_layer_surface_v1*)
{
    Output& output = *static_cast<Output*>(data);
    DestroySurface(output);
    output.closed = true;
    output.state->layoutChanged = true;
    if (output.closeCheck == nullptr) {
        output.closeCheck = wl_display_sync(output.state->display);
        wl_callback_add_listener(output.closeCheck, &CloseCheckListener, &output);
    }
}

const zwlr_layer_surface_v1_listener LayerListener = {OnLayerConfigure, OnLayerClosed};

extern "C" void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                    wl_array*)
{
    Output& output = *static_cast<Output*>(data);
    output.toplevelWidth = width < 0 ? 0 : width > 0x7fff ? 0x7fff : width;
    output.toplevelHeight = height < 0 ? 0 : height > 0x7fff ? 0x7fff : height;
}

extern "C" void OnToplevelClose(void* data, xdg_toplevel*)
{
    static_cast<Output*>(data)->state->dismissed = true;
}

extern "C" void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}

extern "C" void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                OnToplevelBounds, OnToplevelCapabilities};

extern "C" void OnXdgSurfaceConfigure(void* data, xdg_surface*, uint32_t serial)
{
    Output& output = *static_cast<Output*>(data);
    output.configurePending = true;
    output.configureSerial = serial;
    output.configuredWidth = output.toplevelWidth;
    output.configuredHeight = output.toplevelHeight;
}

const xdg_surface_listener XdgSurfaceListener = {OnXdgSurfaceConfigure};

extern "C" void OnPing(void*, xdg_wm_base* base, uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener WmBaseListener = {OnPing};

// The surface of an output, on the overlay layer where the layer shell is offered, else a
// full-screen toplevel; committed without a buffer, to be configured.
void CreateSurface(State& state, Output& output)
{
    output.surface = wl_compositor_create_surface(state.compositor);
    wl_surface_set_user_data(output.surface, &output);
    if (state.layerShell != nullptr) {
        output.layer =
            zwlr_layer_shell_v1_get_layer_surface(state.layerShell, output.surface, output.output,
                                                  ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "skyvale");
        zwlr_layer_surface_v1_add_listener(output.layer, &LayerListener, &output);
        zwlr_layer_surface_v1_set_anchor(output.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(output.layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(output.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            output.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        output.xdgSurface = xdg_wm_base_get_xdg_surface(state.wmBase, output.surface);
        xdg_surface_add_listener(output.xdgSurface, &XdgSurfaceListener, &output);
        output.toplevel = xdg_surface_get_toplevel(output.xdgSurface);
        xdg_toplevel_add_listener(output.toplevel, &ToplevelListener, &output);
        xdg_toplevel_set_title(output.toplevel, "Skyvale");
        xdg_toplevel_set_app_id(output.toplevel, "skyvale");
        xdg_toplevel_set_fullscreen(output.toplevel, output.output);
    }
    wl_surface_commit(output.surface);
}

// Takes the configures that came: acknowledged, with the surface's size and scale from them
// (a size of 0 is the client's choice: the output's own size).
void TakeConfigures(State& state)
{
    for (Output& output : state.outputs) {
        if (!output.used || output.surface == nullptr || !output.configurePending) {
            continue;
        }
        output.configurePending = false;
        if (output.layer != nullptr) {
            zwlr_layer_surface_v1_ack_configure(output.layer, output.configureSerial);
        } else {
            xdg_surface_ack_configure(output.xdgSurface, output.configureSerial);
        }
        const int scale = output.scale < 1 ? 1 : output.scale;
        int width = output.configuredWidth;
        int height = output.configuredHeight;
        if (width == 0) {
            width = output.logicalWidth > 0 ? output.logicalWidth : output.modeWidth / scale;
        }
        if (height == 0) {
            height = output.logicalHeight > 0 ? output.logicalHeight : output.modeHeight / scale;
        }
        if (!output.configured || width != output.width || height != output.height) {
            state.layoutChanged = true;
        }
        output.width = width;
        output.height = height;
        output.configured = true;
        // The acknowledged configure takes effect with the next commit, and a compositor may
        // hold the surface's new state (sway holds a toplevel's) until it comes: the frame shown
        // is committed again, even once a --frames run has ended.
        output.shownFrame = 0;
    }
}

// ----- outputs

extern "C" void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t,
                                 int32_t, const char*, const char*, int32_t)
{
    Output& output = *static_cast<Output*>(data);
    if (output.xdgOutput == nullptr) {
        output.pendingX = x;
        output.pendingY = y;
    }
}

extern "C" void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                             int32_t)
{
    Output& output = *static_cast<Output*>(data);
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        output.modeWidth = width;
        output.modeHeight = height;
    }
}

void TakeOutputDone(Output& output)
{
    const bool moved = !output.described || output.x != output.pendingX ||
                       output.y != output.pendingY || output.scale != output.pendingScale;
    output.x = output.pendingX;
    output.y = output.pendingY;
    output.scale = output.pendingScale < 1 ? 1 : output.pendingScale;
    output.logicalWidth = output.pendingLogicalWidth;
    output.logicalHeight = output.pendingLogicalHeight;
    output.described = true;
    if (moved) {
        output.state->layoutChanged = true;
    }
}

extern "C" void OnOutputDone(void* data, wl_output*)
{
    TakeOutputDone(*static_cast<Output*>(data));
}

extern "C" void OnOutputScale(void* data, wl_output*, int32_t factor)
{
    static_cast<Output*>(data)->pendingScale = factor;
}

extern "C" void OnOutputName(void*, wl_output*, const char*) {}

const wl_output_listener OutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                           OnOutputScale,    OnOutputName, OnOutputName};

extern "C" void OnXdgOutputPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
{
    Output& output = *static_cast<Output*>(data);
    output.pendingX = x;
    output.pendingY = y;
}

extern "C" void OnXdgOutputSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    Output& output = *static_cast<Output*>(data);
    output.pendingLogicalWidth = width;
    output.pendingLogicalHeight = height;
}

extern "C" void OnXdgOutputDone(void* data, zxdg_output_v1*)
{
    // Sent only before version 3, which leaves it to wl_output.done.
    TakeOutputDone(*static_cast<Output*>(data));
}

extern "C" void OnXdgOutputName(void*, zxdg_output_v1*, const char*) {}

extern "C" void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener XdgOutputListener = {
    OnXdgOutputPosition, OnXdgOutputSize, OnXdgOutputDone, OnXdgOutputName, OnXdgOutputDescription};

void WatchXdgOutput(State& state, Output& output)
{
    if (state.xdgOutputManager == nullptr || output.xdgOutput != nullptr) {
        return;
    }
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(state.xdgOutputManager, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &XdgOutputListener, &output);
}

void DropOutput(Output& output)
{
    DestroySurface(output);
    if (output.closeCheck != nullptr) {
        wl_callback_destroy(output.closeCheck);
    }
    if (output.xdgOutput != nullptr) {
        zxdg_output_v1_destroy(output.xdgOutput);
    }
    if (output.output != nullptr) {
        if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(output.output);
        } else {
            wl_output_destroy(output.output);
        }
    }
    State* state = output.state;
    output = Output();
    output.state = state;
    state->layoutChanged = true;
}

// ----- input

void Dismiss(State& state)
{
    state.dismissed = true;
}

extern "C" void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size)
{
    Seat& seat = *static_cast<Seat*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && seat.state->xkb != nullptr) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_keymap* keymap =
                xkb_keymap_new_from_buffer(seat.state->xkb, static_cast<const char*>(text),
                                           strnlen(static_cast<const char*>(text), size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (keymap != nullptr) {
                xkb_state_unref(seat.keys);
                xkb_keymap_unref(seat.keymap);
                seat.keymap = keymap;
                seat.keys = xkb_state_new(keymap);
            }
        }
    }
    close(fd);
}

extern "C" void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*)
{
    // The keys already down when the surface got the keyboard are not presses.
}

extern "C" void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

extern "C" void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed)
{
    Seat& seat = *static_cast<Seat*>(data);
    if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED) {
        return;
    }
    // Any key ends the show, a modifier alone among them, as a key ends it on every front
    // end; the keymap is followed so that the seat's state stays the compositor's.
    if (seat.keys != nullptr) {
        xkb_state_update_key(seat.keys, key + 8, XKB_KEY_DOWN);
    }
    Dismiss(*seat.state);
}

extern "C" void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                            uint32_t latched, uint32_t locked, uint32_t group)
{
    Seat& seat = *static_cast<Seat*>(data);
    if (seat.keys != nullptr) {
        xkb_state_update_mask(seat.keys, depressed, latched, locked, 0, 0, group);
    }
}

extern "C" void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener KeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                               OnKey,    OnModifiers,     OnRepeatInfo};

// A pointer position in the compositor's layout: the output's corner plus the surface's.
void MovePointer(State& state, const Output* output, wl_fixed_t surfaceX, wl_fixed_t surfaceY)
{
    const int32_t x = (output != nullptr ? output->x : 0) + wl_fixed_to_int(surfaceX);
    const int32_t y = (output != nullptr ? output->y : 0) + wl_fixed_to_int(surfaceY);
    if (!state.pointerSaved) {
        state.pointerSaved = true;
        state.savedX = x;
        state.savedY = y;
        state.moveCount = 0;
        return;
    }
    if (MouseMoveCloses(state.savedX, state.savedY, static_cast<uint16_t>(x),
                        static_cast<uint16_t>(y), state.moveCount) != 0) {
        Dismiss(state);
    }
}

extern "C" void OnPointerEnter(void* data, wl_pointer* pointer, uint32_t serial,
                               wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    Seat& seat = *static_cast<Seat*>(data);
    // No cursor over the show.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    seat.pointerOutput =
        surface != nullptr ? static_cast<Output*>(wl_surface_get_user_data(surface)) : nullptr;
    // Crossing to another output gives an enter at the new place and no motion: it counts as
    // a move.
    MovePointer(*seat.state, seat.pointerOutput, x, y);
}

extern "C" void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*)
{
    static_cast<Seat*>(data)->pointerOutput = nullptr;
}

extern "C" void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t surfaceX,
                                wl_fixed_t surfaceY)
{
    Seat& seat = *static_cast<Seat*>(data);
    MovePointer(*seat.state, seat.pointerOutput, surfaceX, surfaceY);
}

extern "C" void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t,
                                uint32_t pressed)
{
    if (pressed == WL_POINTER_BUTTON_STATE_PRESSED) {
        Dismiss(*static_cast<Seat*>(data)->state);
    }
}

extern "C" void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

extern "C" void OnPointerFrame(void*, wl_pointer*) {}

extern "C" void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}

extern "C" void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}

extern "C" void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

extern "C" void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener PointerListener = {
    OnPointerEnter,        OnPointerLeave,       OnPointerMotion,     OnPointerButton,
    OnPointerAxis,         OnPointerFrame,       OnPointerAxisSource, OnPointerAxisStop,
    OnPointerAxisDiscrete, OnPointerAxisValue120};

void ReleaseKeyboard(Seat& seat)
{
    if (seat.keyboard != nullptr) {
        if (wl_keyboard_get_version(seat.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(seat.keyboard);
        } else {
            wl_keyboard_destroy(seat.keyboard);
        }
        seat.keyboard = nullptr;
    }
    xkb_state_unref(seat.keys);
    xkb_keymap_unref(seat.keymap);
    seat.keys = nullptr;
    seat.keymap = nullptr;
}

void ReleasePointer(Seat& seat)
{
    if (seat.pointer != nullptr) {
        if (wl_pointer_get_version(seat.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
            wl_pointer_release(seat.pointer);
        } else {
            wl_pointer_destroy(seat.pointer);
        }
        seat.pointer = nullptr;
    }
    seat.pointerOutput = nullptr;
}

// The seat's devices come and go (a virtual keyboard exists only while its program runs).
extern "C" void OnSeatCapabilities(void* data, wl_seat* handle, uint32_t capabilities)
{
    Seat& seat = *static_cast<Seat*>(data);
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && seat.keyboard == nullptr) {
        seat.keyboard = wl_seat_get_keyboard(handle);
        wl_keyboard_add_listener(seat.keyboard, &KeyboardListener, &seat);
    } else if (!keyboard) {
        ReleaseKeyboard(seat);
    }
    if (pointer && seat.pointer == nullptr) {
        seat.pointer = wl_seat_get_pointer(handle);
        wl_pointer_add_listener(seat.pointer, &PointerListener, &seat);
    } else if (!pointer) {
        ReleasePointer(seat);
    }
}

extern "C" void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {OnSeatCapabilities, OnSeatName};

void DropSeat(Seat& seat)
{
    ReleaseKeyboard(seat);
    ReleasePointer(seat);
    if (seat.seat != nullptr) {
        if (wl_seat_get_version(seat.seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(seat.seat);
        } else {
            wl_seat_destroy(seat.seat);
        }
    }
    State* state = seat.state;
    seat = Seat();
    seat.state = state;
}

// ----- the registry

uint32_t Lower(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

extern "C" void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version)
{
    State& state = *static_cast<State*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && state.compositor == nullptr) {
        state.compositorVersion = Lower(version, 4);
        state.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, state.compositorVersion));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && state.shm == nullptr) {
        state.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
               state.layerShell == nullptr) {
        state.layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, Lower(version, 3)));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && state.wmBase == nullptr) {
        state.wmBase = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, Lower(version, 3)));
        xdg_wm_base_add_listener(state.wmBase, &WmBaseListener, &state);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               state.xdgOutputManager == nullptr) {
        state.xdgOutputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, Lower(version, 3)));
        for (Output& output : state.outputs) {
            if (output.used) {
                WatchXdgOutput(state, output);
            }
        }
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        for (Output& output : state.outputs) {
            if (!output.used) {
                output.used = true;
                output.name = name;
                output.output = static_cast<wl_output*>(
                    wl_registry_bind(registry, name, &wl_output_interface, Lower(version, 3)));
                wl_output_add_listener(output.output, &OutputListener, &output);
                WatchXdgOutput(state, output);
                return;
            }
        }
        std::fprintf(stderr, "skyvale-wayland: more than %d outputs; output %u is left dark\n",
                     MaxOutputs, name);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        for (Seat& seat : state.seats) {
            if (!seat.used) {
                seat.used = true;
                seat.name = name;
                seat.seat = static_cast<wl_seat*>(
                    wl_registry_bind(registry, name, &wl_seat_interface, Lower(version, 5)));
                wl_seat_add_listener(seat.seat, &SeatListener, &seat);
                return;
            }
        }
    }
}

extern "C" void OnGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    State& state = *static_cast<State*>(data);
    for (Output& output : state.outputs) {
        if (output.used && output.name == name) {
            DropOutput(output);
        }
    }
    for (Seat& seat : state.seats) {
        if (seat.used && seat.name == name) {
            DropSeat(seat);
        }
    }
}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// ----- the show

// Places the configured surfaces in one frame again, and starts the show afresh when the
// frame's size changed. False, with one line said, when the frame cannot be had.
bool PlaceSurfaces(State& state, int64_t now)
{
    state.layoutChanged = false;
    wayland::OutputPlace places[MaxOutputs];
    Output* placed[MaxOutputs];
    int count = 0;
    for (Output& output : state.outputs) {
        if (output.used && output.configured && output.surface != nullptr) {
            places[count] =
                wayland::OutputPlace{output.x, output.y, output.width, output.height, output.scale};
            placed[count++] = &output;
        } else {
            output.placed = false;
        }
    }
    if (count == 0) {
        return true;
    }
    wayland::SurfacePart parts[MaxOutputs];
    int width = 0;
    int height = 0;
    if (!wayland::PlaceOutputs(places, count, state.options.scale, parts, width, height)) {
        Fail(state,
             "the outputs cannot be drawn: a surface without a size, or more than %d "
             "pixels on a side",
             32767);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Output& output = *placed[i];
        const wayland::SurfacePart& part = parts[i];
        const bool resized = !output.placed || part.bufferWidth != output.part.bufferWidth ||
                             part.bufferHeight != output.part.bufferHeight ||
                             output.bufferScale != output.scale;
        output.part = part;
        output.placed = true;
        if (resized) {
            for (Buffer& buffer : output.buffers) {
                DestroyBuffer(buffer);
            }
            output.bufferScale = output.scale;
            if (state.compositorVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
                wl_surface_set_buffer_scale(output.surface, output.scale);
            }
        }
        // Its buffers' pixels now stand for other frame pixels.
        for (Buffer& buffer : output.buffers) {
            LoseShownFrame(buffer.shown);
        }
        LoseShownFrame(output.committed);
        output.shownFrame = 0;
    }
    if (state.showStarted && width == state.frameWidth && height == state.frameHeight) {
        return true;
    }
    // A new frame size: the show starts again, with the same seed, so that a show of a given
    // seed and layout is always the same.
    StopDisplay();
    if (StartDisplay(width, height, state.seed) == 0) {
        Fail(state, "no memory for a %dx%d frame", width, height);
        return false;
    }
    state.showStarted = true;
    state.frameWidth = width;
    state.frameHeight = height;
    wayland::StartPacing(state.pacing, now);
    state.composedFrame = 1; // the black frame of no tick, which --frames 0 shows
    return true;
}

bool HasFreeBuffer(const Output& output)
{
    for (const Buffer& buffer : output.buffers) {
        if (buffer.buffer == nullptr || !buffer.busy) {
            return true;
        }
    }
    return false;
}

// A surface that can take a new frame now: placed, its frame callback come, a buffer free.
bool SurfaceReady(const Output& output)
{
    return output.placed && output.surface != nullptr && output.frameCallback == nullptr &&
           HasFreeBuffer(output);
}

extern "C" void OnFrameDone(void* data, wl_callback* callback, uint32_t)
{
    Output& output = *static_cast<Output*>(data);
    wl_callback_destroy(callback);
    output.frameCallback = nullptr;
}

const wl_callback_listener FrameListener = {OnFrameDone};

void Damage(const Output& output, bool inBuffer, PixelArea area)
{
    if (inBuffer) {
        wl_surface_damage_buffer(output.surface, area.x, area.y, area.width, area.height);
    } else {
        const int scale = output.bufferScale;
        wl_surface_damage(output.surface, area.x / scale, area.y / scale,
                          (area.width + 2 * scale - 1) / scale,
                          (area.height + 2 * scale - 1) / scale);
    }
}

// Brings a free buffer of the surface up to the engine's last composed frame and commits it,
// with the changed pixels as damage. False, with one line said, when no buffer can be had.
bool PresentOn(State& state, Output& output)
{
    Buffer* buffer = nullptr;
    for (Buffer& candidate : output.buffers) {
        if (candidate.buffer == nullptr || !candidate.busy) {
            buffer = &candidate;
            break;
        }
    }
    if (buffer == nullptr) {
        return true;
    }
    const wayland::SurfacePart& part = output.part;
    if (buffer->buffer == nullptr &&
        !CreateBuffer(state, *buffer, part.bufferWidth, part.bufferHeight)) {
        Fail(state, "cannot have a %dx%d buffer in shared memory: %s", part.bufferWidth,
             part.bufferHeight, std::strerror(errno));
        return false;
    }
    const DisplayFrame frame = CurrentFrame();
    const wayland::FrameBits bits = {frame.bits, frame.width, frame.height, frame.stride};
    const wayland::BufferView view = {buffer->pixels, buffer->width, buffer->height,
                                      buffer->width,  part.block,    part.frame};
    const bool inBuffer = state.compositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    const bool mapped = frame.litTiles != nullptr && frame.tileColumns > 0 && frame.tileRows > 0;
    if (mapped && ((!ShownFrameFits(buffer->shown, frame.tileColumns, frame.tileRows) &&
                    !StartShownFrame(buffer->shown, frame.tileColumns, frame.tileRows)) ||
                   (!ShownFrameFits(output.committed, frame.tileColumns, frame.tileRows) &&
                    !StartShownFrame(output.committed, frame.tileColumns, frame.tileRows)))) {
        Fail(state, "no memory for the map of a %dx%d frame's tiles", frame.width, frame.height);
        return false;
    }
    if (!mapped) {
        wayland::ConvertArea(bits, view, part.frame);
        Damage(output, inBuffer, PixelArea{0, 0, buffer->width, buffer->height});
    } else {
        // Converted: the tiles lit in this frame, in the buffer's own and in those committed
        // since. Sent as damage: those lit in this frame or in the one the compositor shows.
        const int count = PlanShownRuns(buffer->shown, frame.litTiles);
        for (int i = 0; i < count; ++i) {
            wayland::ConvertArea(bits, view,
                                 BandPixels(buffer->shown.bands[i], frame.tileWidth,
                                            frame.tileHeight, frame.width, frame.height));
        }
        // The whole buffer now holds the frame, so damage wider than the runs shows no other
        // pixel.
        PixelArea areas[wayland::DamageRoom];
        int areaCount = 0;
        const int damaged = PlanShownRuns(output.committed, frame.litTiles);
        for (int i = 0; i < damaged; ++i) {
            const PixelArea area =
                wayland::BufferArea(bits, view,
                                    BandPixels(output.committed.bands[i], frame.tileWidth,
                                               frame.tileHeight, frame.width, frame.height));
            if (area.width > 0 && area.height > 0) {
                areaCount = wayland::AddDamage(areas, areaCount, area);
            }
        }
        areaCount = wayland::MergeDamage(areas, areaCount);
        for (int i = 0; i < areaCount; ++i) {
            Damage(output, inBuffer, areas[i]);
        }
    }
    ShownFrame records[BuffersPerSurface];
    for (int i = 0; i < BuffersPerSurface; ++i) {
        records[i] = output.buffers[i].shown;
    }
    wayland::NoteCommitted(records, BuffersPerSurface, static_cast<int>(buffer - output.buffers),
                           mapped ? frame.litTiles : nullptr);
    for (int i = 0; i < BuffersPerSurface; ++i) {
        output.buffers[i].shown = records[i];
    }
    NoteShownFrame(output.committed, mapped ? frame.litTiles : nullptr);
    wl_surface_attach(output.surface, buffer->buffer, 0, 0);
    buffer->busy = true;
    output.frameCallback = wl_surface_frame(output.surface);
    wl_callback_add_listener(output.frameCallback, &FrameListener, &output);
    wl_surface_commit(output.surface);
    output.shownFrame = state.composedFrame;
    return true;
}

// Runs the ticks that are due, the last composed when a surface waits for a frame (or the run
// ends with it), then gives the newest composed frame to every surface that can take it.
bool RunTicksAndPresent(State& state, int64_t now)
{
    bool anyReady = false;
    for (const Output& output : state.outputs) {
        anyReady = anyReady || (output.used && SurfaceReady(output));
    }
    const wayland::TickPlan plan = wayland::PlanTicks(state.pacing, now, anyReady);
    for (int64_t i = 1; i < plan.ticks; ++i) {
        AdvanceFrame();
    }
    if (plan.ticks > 0) {
        if (plan.composeLast) {
            ComposeFrame();
            ++state.composedFrame;
        } else {
            AdvanceFrame();
        }
        state.total.ticks += plan.ticks;
    }
    bool presented = false;
    for (Output& output : state.outputs) {
        if (output.used && SurfaceReady(output) && output.shownFrame != state.composedFrame) {
            if (!PresentOn(state, output)) {
                return false;
            }
            presented = true;
        }
    }
    if (presented) {
        ++state.total.frames;
    }
    return true;
}

// True when a surface waits for a frame: the clock's next tick then matters.
bool AnySurfaceWaits(const State& state)
{
    for (const Output& output : state.outputs) {
        if (output.used && SurfaceReady(output)) {
            return true;
        }
    }
    return false;
}

// Reads and dispatches what the compositor sent, waiting until the deadline (a clock value;
// -1 for none), an event or a signal. False when the connection is lost.
bool DispatchUntil(State& state, int64_t deadline)
{
    wl_display* display = state.display;
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd watched[2];
    watched[0].fd = wl_display_get_fd(display);
    watched[0].events = POLLIN;
    watched[1].fd = g_wakePipe[0];
    watched[1].events = POLLIN;
    timespec timeout;
    timespec* timeoutPointer = nullptr;
    if (deadline >= 0) {
        int64_t left = deadline - Now();
        if (left < 0) {
            left = 0;
        }
        timeout.tv_sec = static_cast<time_t>(left / Second);
        timeout.tv_nsec = static_cast<long>(left % Second);
        timeoutPointer = &timeout;
    }
    if (g_stopRequested) {
        wl_display_cancel_read(display);
        return true;
    }
    const int ready = ppoll(watched, 2, timeoutPointer, nullptr);
    if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(display) < 0) {
            return false;
        }
    } else {
        wl_display_cancel_read(display);
    }
    char drained[16];
    while (read(g_wakePipe[0], drained, sizeof drained) > 0) {
    }
    return wl_display_dispatch_pending(display) >= 0;
}

void SayLostConnection(State& state)
{
    const int error = wl_display_get_error(state.display);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(state.display, &interface, &id);
        Fail(state, "the compositor ended the connection: protocol error %u on %s", code,
             interface != nullptr ? interface->name : "an unknown object");
    } else {
        Fail(state, "lost the connection to the compositor%s%s", error != 0 ? ": " : "",
             error != 0 ? std::strerror(error) : "");
    }
}

int RunShow(State& state)
{
    state.total.since = Now();
    state.total.cpuSince = CpuSeconds();
    state.pacing.period = static_cast<int64_t>(state.options.delay) * 1000;
    state.pacing.frames = state.options.frames;
    for (;;) {
        if (g_stopRequested || state.dismissed) {
            return 0;
        }
        for (Output& output : state.outputs) {
            if (output.used && output.described && output.surface == nullptr && !output.closed) {
                CreateSurface(state, output);
            }
        }
        TakeConfigures(state);
        const int64_t now = Now();
        if (state.layoutChanged && !PlaceSurfaces(state, now)) {
            return 1;
        }
        int64_t deadline = -1;
        if (state.showStarted) {
            if (!RunTicksAndPresent(state, now)) {
                return 1;
            }
            if (AnySurfaceWaits(state)) {
                deadline = wayland::NextTickTime(state.pacing);
            }
        }
        if (!DispatchUntil(state, deadline)) {
            if (g_stopRequested) {
                return 0;
            }
            SayLostConnection(state);
            return 1;
        }
    }
}

extern "C" void OnSyncDone(void* data, wl_callback* callback, uint32_t)
{
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

const wl_callback_listener SyncListener = {OnSyncDone};

// Waits until the compositor has handled every request sent so far, as wl_display_roundtrip
// does, but through the loop's own wait, so that a signal still ends the wait when the
// compositor does not answer. False when the connection is lost or a signal came.
bool Roundtrip(State& state)
{
    bool done = false;
    wl_callback* callback = wl_display_sync(state.display);
    wl_callback_add_listener(callback, &SyncListener, &done);
    while (!done) {
        if (g_stopRequested || !DispatchUntil(state, -1)) {
            return false;
        }
    }
    return true;
}

// Connects and binds what the show needs; the exit status when that cannot be done, else -1.
int Connect(State& state)
{
    state.display = wl_display_connect(nullptr);
    if (state.display == nullptr) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        Fail(state, "cannot reach the Wayland compositor %s",
             name != nullptr ? name : "wayland-0 (WAYLAND_DISPLAY is not set)");
        return 1;
    }
    state.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    state.registry = wl_display_get_registry(state.display);
    wl_registry_add_listener(state.registry, &RegistryListener, &state);
    // The globals, then what the bound outputs say about themselves.
    for (int i = 0; i < 2; ++i) {
        if (!Roundtrip(state)) {
            if (g_stopRequested) {
                return 0;
            }
            SayLostConnection(state);
            return 1;
        }
    }
    if (state.compositor == nullptr) {
        Fail(state, "the compositor offers no wl_compositor");
        return 1;
    }
    if (state.shm == nullptr) {
        Fail(state, "the compositor offers no shared memory (wl_shm)");
        return 1;
    }
    if (state.layerShell == nullptr && state.wmBase == nullptr) {
        Fail(state, "the compositor offers neither the layer shell (zwlr_layer_shell_v1) nor "
                    "xdg-shell (xdg_wm_base): nowhere to show the display");
        return 1;
    }
    bool anyOutput = false;
    for (const Output& output : state.outputs) {
        anyOutput = anyOutput || output.used;
    }
    if (!anyOutput) {
        Fail(state, "the compositor has no outputs to show the display on");
        return 1;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    static State state;
    for (Output& output : state.outputs) {
        output.state = &state;
    }
    for (Seat& seat : state.seats) {
        seat.state = &state;
    }
    char error[256];
    if (!wayland::ParseOptions(argc, argv, state.options, error, sizeof error)) {
        std::fprintf(stderr, "skyvale-wayland: %s (see --help)\n", error);
        return 1;
    }
    if (state.options.help) {
        return wayland::PrintUsage(stdout) && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (state.options.version) {
        return std::printf("skyvale-wayland %s\n", kVersion) > 0 && std::fflush(stdout) == 0 ? 0
                                                                                             : 1;
    }
    if (!InstallSignals()) {
        std::fprintf(stderr, "skyvale-wayland: cannot make a pipe: %s\n", std::strerror(errno));
        return 1;
    }
    state.seed = state.options.seedGiven ? state.options.seed : SeedFromClock();
    int status = Connect(state);
    if (status < 0) {
        status = RunShow(state);
    }
    if (state.options.fps && state.showStarted) {
        const int64_t now = Now();
        const double seconds = static_cast<double>(now - state.total.since) / Second;
        const double cpu =
            seconds > 0 ? (CpuSeconds() - state.total.cpuSince) / seconds * 100.0 : 0.0;
        std::fprintf(stderr,
                     "skyvale-wayland: %lld ticks, %lld frames shown in %.3f s: %.1f ticks/s  "
                     "%.1f frames/s  CPU %.0f%%\n",
                     static_cast<long long>(state.total.ticks),
                     static_cast<long long>(state.total.frames), seconds,
                     seconds > 0 ? static_cast<double>(state.total.ticks) / seconds : 0.0,
                     seconds > 0 ? static_cast<double>(state.total.frames) / seconds : 0.0, cpu);
    }
    StopDisplay();
    if (state.display != nullptr) {
        // The kernel closes the connection; the compositor frees what was ours when it reads
        // the end, so nothing more is asked of one that may not be answering.
        wl_display_disconnect(state.display);
    }
    xkb_context_unref(state.xkb);
    return status;
}
