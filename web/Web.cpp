// The browser's entry points into the display, called by the page's script: start at the
// canvas size, run the ticks due before each animation frame, and convert the frame for the
// canvas. The page keeps nothing but the canvas; the state is here.

#include <cstdint>
#include <cstdlib>

#include "front/MouseRule.h"
#include "front/SurfaceLimit.h"
#include "show/Display.h"
#include "web/Convert.h"
#include "web/Schedule.h"

namespace {

struct WebState {
    bool running = false;
    web::TickClock clock = {0, 0, -1};
    RgbaPicture picture = {};
    // What the page reads, as one block of ints: pixels (as a wasm32 address), width, height,
    // tile height, tile rows.
    int32_t view[5] = {};
    // SkyvaleChangedColumns' answer, made on its first call after a start: 2 * tile rows ints.
    int* changedColumns = nullptr;
    // Full screen's mouse rule: where the pointer was as it began, and the moves since.
    int32_t savedX = 0;
    int32_t savedY = 0;
    uint16_t moves = 0;
};

WebState g_web;

void FreePicture()
{
    std::free(g_web.picture.pixels);
    StopShownFrame(g_web.picture.shown);
    g_web.picture = RgbaPicture{};
    std::free(g_web.changedColumns);
    g_web.changedColumns = nullptr;
}

int32_t Address(const void* pointer)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The lit-tile map to present the last composed frame with: null, every tile, when the frame's
// map does not match the picture's tiles, as such a map cannot be trusted.
const unsigned char* PresentedMap(const DisplayFrame& frame)
{
    const bool mapFits = frame.litTiles != nullptr &&
                         frame.tileColumns == g_web.picture.tileColumns &&
                         frame.tileRows == g_web.picture.tileRows;
    return mapFits ? frame.litTiles : nullptr;
}

} // namespace

extern "C" {

// Starts the display at width x height with the seed; lastTick >= 0 stops it after that tick.
// Returns 1, or 0 when the size is out of range or its buffers cannot be allocated: then nothing
// runs and the page says so.
int SkyvaleStart(int width, int height, uint32_t seed, double lastTick, double nowMs)
{
    StopDisplay();
    FreePicture();
    g_web.running = false;
    if (width < 1 || height < 1 || width > MaxSurfaceSide || height > MaxSurfaceSide) {
        return 0;
    }
    if (StartDisplay(width, height, seed) == 0) {
        return 0;
    }
    const DisplayFrame frame = CurrentFrame();
    RgbaPicture& picture = g_web.picture;
    picture.width = width;
    picture.height = height;
    picture.tileWidth = frame.tileWidth;
    picture.tileHeight = frame.tileHeight;
    picture.tileColumns = frame.tileColumns;
    picture.tileRows = frame.tileRows;
    picture.pixels = static_cast<unsigned char*>(
        std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
    if (picture.pixels == nullptr ||
        !StartShownFrame(picture.shown, frame.tileColumns, frame.tileRows) ||
        frame.tileWidth <= 0) {
        FreePicture();
        StopDisplay();
        return 0;
    }
    ClearPicture(picture);
    g_web.clock = web::StartClock(nowMs, web::LastTickOf(lastTick));
    g_web.running = true;
    g_web.view[0] = Address(picture.pixels);
    g_web.view[1] = width;
    g_web.view[2] = height;
    g_web.view[3] = picture.tileHeight;
    g_web.view[4] = picture.tileRows;
    return 1;
}

void SkyvaleStop()
{
    StopDisplay();
    FreePicture();
    g_web.running = false;
}

// Runs the ticks due at nowMs, all but the last without drawing. Returns 1 when it composed a
// frame, to be presented with SkyvalePresent.
int SkyvaleTick(double nowMs)
{
    if (!g_web.running) {
        return 0;
    }
    const web::TickPlan plan = web::PlanTicks(g_web.clock, nowMs);
    for (int i = 0; i < plan.advance; ++i) {
        AdvanceFrame();
    }
    if (plan.compose) {
        ComposeFrame();
    }
    return plan.compose;
}

// One tick each, outside the schedule: for a page that drives the display itself (a
// benchmark, a still). Counted like the schedule's ticks.
void SkyvaleCompose()
{
    if (g_web.running) {
        ComposeFrame();
        ++g_web.clock.ticks;
    }
}

void SkyvaleAdvance()
{
    if (g_web.running) {
        AdvanceFrame();
        ++g_web.clock.ticks;
    }
}

// Converts the last composed frame into the picture. Returns the number of tile rows whose
// pixels changed.
int SkyvalePresent()
{
    if (!g_web.running) {
        return 0;
    }
    const DisplayFrame frame = CurrentFrame();
    return ConvertLitTiles(frame.bits, frame.stride, PresentedMap(frame), g_web.picture);
}

// For a page that puts only the changed parts of the picture (a benchmark; the page puts it
// whole): the pixel columns of each tile row that the next SkyvalePresent changes, as pairs of
// the first and one past the last (0, 0 for a row left alone), asked between the tick and the
// present. Returns their address, the same until the next start, or 0 when the display is not
// running or the room cannot be had. The first call after a start makes the room, and the
// module's memory may grow: take views after it.
int32_t SkyvaleChangedColumns()
{
    if (!g_web.running) {
        return 0;
    }
    if (g_web.changedColumns == nullptr) {
        g_web.changedColumns = static_cast<int*>(
            std::malloc(static_cast<size_t>(g_web.picture.tileRows) * 2 * sizeof(int)));
        if (g_web.changedColumns == nullptr) {
            return 0;
        }
    }
    ChangedColumns(PresentedMap(CurrentFrame()), g_web.picture, g_web.changedColumns);
    return Address(g_web.changedColumns);
}

// After the page was hidden: go on from the tick it stopped at, without catching up.
void SkyvaleResume(double nowMs)
{
    web::ResumeClock(g_web.clock, nowMs);
}

double SkyvaleTicks()
{
    return static_cast<double>(g_web.clock.ticks);
}

// 1 once the last tick asked for has run.
int SkyvaleFinished()
{
    return g_web.running && g_web.clock.lastTick >= 0 && g_web.clock.ticks >= g_web.clock.lastTick;
}

const int32_t* SkyvaleView()
{
    return g_web.view;
}

// The largest canvas side SkyvaleStart takes, so that the page can say why a window is refused.
int SkyvaleLargestSide()
{
    return MaxSurfaceSide;
}

// Full screen begins with the pointer at (x, y): the mouse rule starts counting from there.
void SkyvaleMouseArm(int x, int y)
{
    g_web.savedX = x;
    g_web.savedY = y;
    g_web.moves = 0;
}

// One mouse move in full screen, to (x, y) in CSS pixels; 1 when it ends full screen. The rule is
// the Windows saver's, on coordinates cut to 16 bits as its messages carry them.
int SkyvaleMouseMove(int x, int y)
{
    return MouseMoveCloses(g_web.savedX, g_web.savedY, static_cast<uint16_t>(x),
                           static_cast<uint16_t>(y), g_web.moves);
}

} // extern "C"
