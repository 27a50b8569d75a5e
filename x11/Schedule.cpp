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
    const bool finished = schedule.frames >= 0 && schedule.ticksRun >= schedule.frames;
    if (finished || now < schedule.nextTick) {
        return TickPlan{0, false};
    }
    int64_t due = schedule.period > 0 ? (now - schedule.nextTick) / schedule.period + 1 : 1;
    if (schedule.frames >= 0 && due > schedule.frames - schedule.ticksRun) {
        due = schedule.frames - schedule.ticksRun;
    }
    const bool cut = due > MaxTicksAtOnce;
    if (cut) {
        due = MaxTicksAtOnce;
    }
    const bool lastOfRun = schedule.frames >= 0 && schedule.ticksRun + due == schedule.frames;
    // A frame still waiting to be sent is kept: the ticks after it only advance, which leaves
    // the engine's frame as it is. The run's last frame is composed all the same: it replaces
    // the waiting one, and it is the one that must stay on the window.
    const bool compose = !cut && ((!frameWaiting && now >= schedule.nextCompose) || lastOfRun);
    if (compose) {
        schedule.nextCompose =
            schedule.start + ((now - schedule.start) / schedule.slot + 1) * schedule.slot;
    }
    schedule.ticksRun += due;
    schedule.nextTick = schedule.period > 0 ? schedule.nextTick + due * schedule.period : now;
    return TickPlan{due, compose};
}

int64_t NextTickTime(const Schedule& schedule)
{
    if (schedule.frames >= 0 && schedule.ticksRun >= schedule.frames) {
        return -1;
    }
    return schedule.nextTick;
}

} // namespace x11
