/*
 * Keeps the tick schedule in a Pacing, which StartPacing must set going before PlanTicks advances
 * it.
 */
#include "wayland/Pacing.h"

namespace wayland {

void StartPacing(Pacing& pacing, int64_t now)
{
    pacing.nextTick = now;
    pacing.ticksRun = 0;
}

TickPlan PlanTicks(Pacing& pacing, int64_t now, bool surfaceReady)
{
    const DueTicks due =
        TakeDueTicks(now, pacing.period, pacing.frames, pacing.nextTick, pacing.ticksRun);
    // The run's last tick needs no ready surface, but a cut batch composes nothing.
    return TickPlan{due.ticks, due.ticks > 0 && !due.cut && (surfaceReady || due.lastOfRun)};
}

int64_t NextTickTime(const Pacing& pacing)
{
    return RunFinished(pacing.frames, pacing.ticksRun) ? -1 : pacing.nextTick;
}

} // namespace wayland
