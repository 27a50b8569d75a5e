#pragma once

#include <cstdint>

#include "front/DueTicks.h"

// When the X11 display ticks and when it composes, as a pure function of the clock: the loop
// reads the clock and asks; the tests ask with clock values of their own. Clock values are
// nanoseconds of a monotonic clock.
//
// The promises: ticks keep the tick period on average whatever the load (a late tick is caught
// up, never dropped), at most one frame is composed per refresh slot, a composed frame that
// still waits to be sent is not replaced, and the last tick of a --frames run is always
// composed, so that its frame is the one left on the window.

namespace x11 {

constexpr int64_t Second = 1000000000;
// The display presents at most 60 frames a second: the server gives no refresh rate that
// Xlib could wait for, so a slot of a 60 Hz screen is assumed.
constexpr int64_t RefreshSlot = Second / 60;
// Ticks are caught up in goes of at most MaxTicksAtOnce (front/DueTicks.h).

struct Schedule {
    int64_t period = 0; // the tick period; 0 runs ticks back to back
    int64_t slot = RefreshSlot;
    int64_t frames = -1;     // the ticks to run in all; -1 runs on for ever
    int64_t start = 0;       // the clock when the show (re)started: slots count from here
    int64_t nextTick = 0;    // the clock when the next tick is due
    int64_t nextCompose = 0; // the start of the next slot in which a frame may be composed
    int64_t ticksRun = 0;    // 64 bits: a show without --frames runs for ever
};

// What the loop is to do now: run ticks, all but the last without drawing.
struct TickPlan {
    int64_t ticks;    // 0: nothing is due yet
    bool composeLast; // the last of the ticks is composed
};

// Starts the count of ticks and slots at the clock value now.
void StartSchedule(Schedule& schedule, int64_t now);

// The ticks due at the clock value now, and whether the last of them is composed; frameWaiting
// says that the frame composed last has not been sent yet. The ticks are counted as run.
TickPlan PlanTicks(Schedule& schedule, int64_t now, bool frameWaiting);

// The clock value at which the next tick is due, or -1 when no tick is left to run.
int64_t NextTickTime(const Schedule& schedule);

} // namespace x11
