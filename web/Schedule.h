#pragma once

#include <cstdint>

// When the page runs its ticks: 200 a second against the browser's clock, run in a burst
// before each animation frame. Plain arithmetic over plain values, so that it can be tested as
// a table of times without a browser.

namespace web {

// Milliseconds from one tick to the next.
constexpr double TickPeriodMs = 5.0;
// The most ticks one animation frame runs (200 ms of them). A longer stall (a busy machine, a
// debugger) drops the rest instead of racing to catch up with them.
constexpr int MaxTicksPerFrame = 40;

struct TickClock {
    double startMs;   // the clock time at which tick 0 was due
    int64_t ticks;    // ticks run so far
    int64_t lastTick; // stop after this tick; -1 for never
};

// How the ticks due now are run: advanced first, without drawing, then the last one composed.
struct TickPlan {
    int advance;
    int compose; // 0 or 1
};

// A clock that starts now, with no tick run yet.
TickClock StartClock(double nowMs, int64_t lastTick);

// The last tick a caller of the module asked for, as the clock holds it: -1 (none) for a
// negative value or NaN, a whole tick for a fraction, and for a value past int64_t's range
// (which no tick count reaches) the largest one.
int64_t LastTickOf(double requested);

// The ticks due at nowMs, counted into the clock as run. When more than MaxTicksPerFrame are
// due, that many run and the clock is moved on so that the rest are never due. A clock that
// went backwards runs nothing.
TickPlan PlanTicks(TickClock& clock, double nowMs);

// The clock moved so that the next tick is due a period after nowMs: for a page that was hidden
// and comes back, which takes up where it stopped instead of catching up.
void ResumeClock(TickClock& clock, double nowMs);

} // namespace web
