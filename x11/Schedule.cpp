#include "x11/Schedule.h"

namespace x11 {

void StartSchedule(Schedule& schedule, int64_t now)
{
    schedule.start = now;
    schedule.nextTick = now;
    schedule.nextCompose = now;
    schedule.ticksRun = 0;
}

TickPlan PlanTicks(Schedule& schedule, int64_t now, bool frameWaiting)
{
    const DueTicks due =
        TakeDueTicks(now, schedule.period, schedule.frames, schedule.nextTick, schedule.ticksRun);
    // A frame still waiting to be sent is kept: the ticks after it only advance, which leaves
    // the engine's frame as it is. The run's last frame is composed all the same: it replaces
    // the waiting one, and it is the one that must stay on the window.
    const bool compose = due.ticks > 0 && !due.cut &&
                         ((!frameWaiting && now >= schedule.nextCompose) || due.lastOfRun);
    if (compose) {
        schedule.nextCompose =
            schedule.start + ((now - schedule.start) / schedule.slot + 1) * schedule.slot;
    }
    return TickPlan{due.ticks, compose};
}

int64_t NextTickTime(const Schedule& schedule)
{
    return RunFinished(schedule.frames, schedule.ticksRun) ? -1 : schedule.nextTick;
}

} // namespace x11
