#pragma once

#include <cstdint>

#include "front/DueTicks.h"

// When skyvale-wayland ticks and when it composes, as a pure function of the clock and of the
// compositor's frame callbacks: the ticks keep the tick period against the monotonic clock
// (a late tick is caught up, never dropped), and a frame is composed only for a surface that
// the compositor is ready to show a new one on, at most one per callback. The last tick of a
// --frames run is always composed, so that its frame is the one left on the outputs. Clock
// values are nanoseconds.

namespace wayland {

constexpr int64_t Second = 1000000000;
// Ticks are caught up in goes of at most MaxTicksAtOnce (front/DueTicks.h).

struct Pacing {
    int64_t period = 0;   // the tick period; 0 runs ticks back to back
    int64_t frames = -1;  // the ticks to run in all; -1 runs on for ever
    int64_t nextTick = 0; // the clock when the next tick is due
    int64_t ticksRun = 0;
};

// What the loop is to do now: run ticks, all but the last without drawing.
struct TickPlan {
    int64_t ticks;    // 0: nothing is due yet
    bool composeLast; // the last of the ticks is composed
};

// Starts the count of ticks at the clock value now.
void StartPacing(Pacing& pacing, int64_t now);

// The ticks due at the clock value now, and whether the last of them is composed; surfaceReady
// says that a surface waits for a new frame (its frame callback came). The ticks are counted
// as run.
TickPlan PlanTicks(Pacing& pacing, int64_t now, bool surfaceReady);

// The clock value at which the next tick is due, or -1 when no tick is left to run.
int64_t NextTickTime(const Pacing& pacing);

} // namespace wayland
