// The frame engine through its face: a seed, a small size and a run of ticks, each composed or
// only advanced, with the display stopped and started again on the way. The same run is then
// made again by the oracle; each frame the first run composed and marked for checking must be
// byte for byte the oracle's frame of that tick, and CurrentFrame must describe the buffer that
// StartDisplay made.
//
// The oracle draws only the ticks that are checked: on every other tick it runs with the frame
// buffer released, which leaves its stars and random draws as a drawn tick would (its drawing
// only writes pixels) and costs a small part of the time, so that runs can be long.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "image/DibImage.h"
#include "show/Display.h"
#include "show/Surface.h"
#include "tests/oracle/Baseline.h"

namespace {

constexpr int MaxTicks = 300;

enum StepKind { Compose, ComposeAndCheck, Advance, Stop, Start };

struct Step {
    StepKind kind;
    int width;
    int height;
    uint32_t seed;
};

void Fault(const char* what, int tick)
{
    std::fprintf(stderr, "frames: %s at tick %d\n", what, tick);
    std::abort();
}

// A small side, now and then 0 or less (a display that runs and draws nothing).
int SideFor(uint8_t raw)
{
    return raw >= 250 ? 250 - raw : 1 + raw % 97;
}

uint64_t HashOfFrame()
{
    const DisplayFrame frame = CurrentFrame();
    uint64_t hash = 1469598103934665603ull;
    if (frame.bits == nullptr) {
        return hash;
    }
    const size_t size = static_cast<size_t>(frame.stride) * static_cast<size_t>(frame.height);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ frame.bits[i]) * 1099511628211ull;
    }
    return hash;
}

void CheckCurrentFrame(const Step& start, int started, int tick)
{
    const DisplayFrame frame = CurrentFrame();
    if (started == 0) {
        if (frame.bits != nullptr || frame.width != 0 || frame.height != 0 || frame.stride != 0) {
            Fault("a display without a buffer shows a frame", tick);
        }
        return;
    }
    if (frame.bits == nullptr || frame.width != start.width || frame.height != start.height ||
        frame.stride != (start.width * 3 + 3) / 4 * 4) {
        Fault("CurrentFrame does not describe the buffer made", tick);
    }
}

std::vector<Step> g_steps;
std::vector<uint64_t> g_composed;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input{data, size};
    g_steps.clear();
    g_composed.clear();
    Step first{Start, SideFor(input.TakeByte()), SideFor(input.TakeByte()),
               static_cast<uint32_t>(input.TakeInt())};
    g_steps.push_back(first);
    while (!input.Empty() && g_steps.size() < MaxTicks) {
        const uint8_t byte = input.TakeByte();
        // The low bits choose the kind, the high ones how many ticks of it in a row, so that
        // a few bytes make a run long enough for stars to live out their lives.
        const int repeat = 1 + (byte >> 3) * 4;
        switch (byte & 7) {
        case 0:
        case 1:
        case 2:
            // A run of composed ticks, the last of them checked.
            for (int i = 1; i < repeat; ++i) {
                g_steps.push_back(Step{Compose, 0, 0, 0});
            }
            g_steps.push_back(Step{ComposeAndCheck, 0, 0, 0});
            break;
        case 3:
        case 4:
        case 5:
            for (int i = 0; i < repeat; ++i) {
                g_steps.push_back(Step{Advance, 0, 0, 0});
            }
            break;
        case 6:
            g_steps.push_back(Step{Stop, 0, 0, 0});
            break;
        default:
            g_steps.push_back(Step{Start, SideFor(input.TakeByte()), SideFor(input.TakeByte()),
                                   static_cast<uint32_t>(input.TakeInt())});
            break;
        }
    }

    // The run through the face, as a front end makes it.
    int tick = 0;
    for (const Step& step : g_steps) {
        ++tick;
        switch (step.kind) {
        case Compose:
            ComposeFrame();
            break;
        case ComposeAndCheck:
            ComposeFrame();
            g_composed.push_back(HashOfFrame());
            break;
        case Advance:
            AdvanceFrame();
            break;
        case Stop:
            StopDisplay();
            CheckCurrentFrame(step, 0, tick);
            break;
        case Start:
            CheckCurrentFrame(step, StartDisplay(step.width, step.height, step.seed), tick);
            break;
        }
    }
    StopDisplay();

    // The same run by the oracle.
    size_t composed = 0;
    Step started{Stop, 0, 0, 0};
    tick = 0;
    for (const Step& step : g_steps) {
        ++tick;
        switch (step.kind) {
        case Compose:
        case Advance:
            g_frameBuffer.Release();
            baseline::ComposeFrame();
            break;
        case ComposeAndCheck:
            if (started.kind == Start && g_frameBuffer.Pixels() == nullptr) {
                g_frameBuffer.Create(started.width, started.height, 24);
            }
            baseline::ComposeFrame();
            if (HashOfFrame() != g_composed[composed++]) {
                Fault("the frame differs from the oracle's", tick);
            }
            break;
        case Stop:
            StopDisplay();
            started = step;
            break;
        case Start:
            StartDisplay(step.width, step.height, step.seed);
            started = step;
            break;
        }
    }
    StopDisplay();
    return 0;
}
