#pragma once

#include <cstdint>

// The ticks of a show that runs against a monotonic clock, as the Linux front ends run it: a
// tick every period, a late tick caught up and never dropped, in goes of at most
// MaxTicksAtOnce, and a --frames count that ends the run. Which of the ticks is composed is
// each front end's own rule; this says how many are due and where they fall in the run.
// Clock values are nanoseconds.

// At most this many ticks run in one go when catching up, so that events and signals are still
// seen promptly after a long stall. A go that was cut short is followed at once by more ticks,
// so its last frame would be stale before it is shown: it is not composed.
constexpr int64_t MaxTicksAtOnce = 200;

struct DueTicks {
    int64_t ticks;  // 0: nothing is due yet
    bool cut;       // more were due than one go runs
    bool lastOfRun; // the go ends the --frames run
};

// The ticks due at the clock value now, for ticks every period nanoseconds (0: back to back)
// and a run of frames ticks (-1: for ever), the next due at nextTick after ticksRun have run.
// Counts them as run: nextTick and ticksRun move on.
DueTicks TakeDueTicks(int64_t now, int64_t period, int64_t frames, int64_t& nextTick,
                      int64_t& ticksRun);

// Whether a run of frames ticks (-1: for ever) has run them all after ticksRun.
bool RunFinished(int64_t frames, int64_t ticksRun);
