#include "wayland/Pacing.h"

namespace wayland {

void StartPacing(Pacing& pacing, int64_t now)
{
    pacing.nextTick = now;
    pacing.ticksRun = 0;
}

TickPlan PlanTicks(Pacing& pacing, int64_t now, bool surfaceReady)
{
    const bool finished = pacing.frames >= 0 && pacing.ticksRun >= pacing.frames;
    if (finished || now < pacing.nextTick) {
        return TickPlan{0, false};
    }
    int64_t due = pacing.period > 0 ? (now - pacing.nextTick) / pacing.period + 1 : 1;
    if (pacing.frames >= 0 && due > pacing.frames - pacing.ticksRun) {
        due = pacing.frames - pacing.ticksRun;
    }
    const bool cut = due > MaxTicksAtOnce;
    if (cut) {
        due = MaxTicksAtOnce;
    }
    const bool lastOfRun = pacing.frames >= 0 && pacing.ticksRun + due == pacing.frames;
    pacing.ticksRun += due;
    pacing.nextTick = pacing.period > 0 ? pacing.nextTick + due * pacing.period : now;
    return TickPlan{due, !cut && (surfaceReady || lastOfRun)};
}

int64_t NextTickTime(const Pacing& pacing)
{
    if (pacing.frames >= 0 && pacing.ticksRun >= pacing.frames) {
        return -1;
    }
    return pacing.nextTick;
}

} // namespace wayland
