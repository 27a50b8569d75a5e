/*
 * Works out how many ticks are due and moves the caller's schedule and count past them.
 */
#include "front/DueTicks.h"

bool RunFinished(int64_t frames, int64_t ticksRun)
{
    return frames >= 0 && ticksRun >= frames;
}

DueTicks TakeDueTicks(int64_t now, int64_t period, int64_t frames, int64_t& nextTick,
                      int64_t& ticksRun)
{
    if (RunFinished(frames, ticksRun) || now < nextTick) {
        return DueTicks{0, false, false};
    }
    int64_t due = period > 0 ? (now - nextTick) / period + 1 : 1;
    if (frames >= 0 && due > frames - ticksRun) {
        due = frames - ticksRun;
    }
    const bool cut = due > MaxTicksAtOnce;
    if (cut) {
        due = MaxTicksAtOnce;
    }
    const bool lastOfRun = frames >= 0 && ticksRun + due == frames;
    ticksRun += due;
    // Steps by whole periods, not from now, so lateness does not build up: nextTick 100, period
    // 10, now 125 runs 3 and gives 130.
    nextTick = period > 0 ? nextTick + due * period : now;
    return DueTicks{due, cut, lastOfRun};
}
